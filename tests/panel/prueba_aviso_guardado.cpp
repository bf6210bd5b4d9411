// The note above the panel that names the saved recording, on a 1920x1080 offscreen screen,
// the simulated desktop and a scripted OBS whose recordings go where a test chooses (a file
// it writes when it stops, as OBS does). Its eight-second timer is fired by hand, as the panel's own timers are.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "panel/aviso_guardado.h"
#include "tests/panel/entorno_panel.h"

namespace {

using aviso_guardado::AvisoGuardado;
using panel_grabacion::PanelGrabacion;

using entorno_panel::campo_segundos;
using entorno_panel::disparar;
using entorno_panel::pendientes;
using entorno_panel::temporizador_grabacion;


QWidget* aviso(const QObject& panel) { return panel.findChild<QWidget*>(AvisoGuardado::NOMBRE); }
QLabel* texto_aviso(const QObject& panel) {
    return panel.findChild<QLabel*>(AvisoGuardado::NOMBRE_TEXTO);
}
QTimer* temporizador_aviso(const QObject& panel) {
    return panel.findChild<QTimer*>(AvisoGuardado::NOMBRE_TEMPORIZADOR);
}

void clic(QWidget* w, QPoint local, Qt::MouseButton boton = Qt::LeftButton) {
    const QPointF global(w->mapToGlobal(local));
    QMouseEvent pulsar(QEvent::MouseButtonPress, QPointF(local), global, boton, boton,
                       Qt::NoModifier);
    QApplication::sendEvent(w, &pulsar);
    QMouseEvent soltar(QEvent::MouseButtonRelease, QPointF(local), global, boton, Qt::NoButton,
                       Qt::NoModifier);
    QApplication::sendEvent(w, &soltar);
}

void arrastrar(QWidget* w, QPoint desde, QPoint hasta) {
    for (auto [tipo, punto, boton, botones] :
         {std::tuple{QEvent::MouseButtonPress, desde, Qt::LeftButton,
                     Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseMove, hasta, Qt::NoButton, Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseButtonRelease, hasta, Qt::LeftButton,
                     Qt::MouseButtons(Qt::NoButton)}}) {
        QMouseEvent e(tipo, QPointF(w->mapFromGlobal(punto)), QPointF(punto), boton, botones,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// The panel and the note as they stand on the screen, each drawn by itself, on a plain
// desktop colour.
QImage dibujar_juntos(QWidget& panel, QWidget& nota) {
    const QRect todo =
        panel.frameGeometry().united(nota.frameGeometry()).adjusted(-10, -10, 10, 10);
    QImage imagen(todo.size(), QImage::Format_ARGB32);
    imagen.fill(QColor("#3a6ea5"));
    QPainter pintor(&imagen);
    for (QWidget* w : {&panel, &nota}) {
        pintor.drawPixmap(w->frameGeometry().topLeft() - todo.topLeft(), w->grab());
    }
    return imagen;
}

// What StopRecord answers with: a path, an empty one, none at all, or something else.
struct Salida {
    std::optional<prueba::json> ruta;  // nothing: no outputPath member
};

class Aviso : public entorno_panel::PanelPrueba {
  protected:
    void SetUp() override {
        PanelPrueba::SetUp();
        servidor->al_recibir([this](const std::string& tipo, const prueba::json& datos) {
            std::lock_guard<std::mutex> guarda(*cerrojo);
            eventos.push_back({tipo, simulada::registro().size()});
            auto respuesta = obs->responder(tipo, datos);
            if (tipo == "StopRecord" && respuesta.codigo == 100) {
                respuesta.datos = prueba::json::object();
                if (salida.ruta) respuesta.datos["outputPath"] = *salida.ruta;
            }
            return respuesta;
        });
        std::filesystem::create_directories(std::filesystem::u8path(CARPETA));
        grabar_en(RUTA);
    }

    // Where the scripted OBS records, and what StopRecord and its STOPPED event name.
    void grabar_en(const std::optional<prueba::json>& ruta) {
        salida.ruta = ruta;
        std::lock_guard<std::mutex> guarda(*cerrojo);
        const bool archivo = ruta && ruta->is_string() && !ruta->get<std::string>().empty();
        obs->ruta_grabacion = archivo ? ruta->get<std::string>() : "";
        obs->escribir_archivo = archivo;
    }

    const std::string CARPETA = (carpeta / "Vídeos").string();
    const std::string RUTA = CARPETA + "/2026-12-21 10-15-03.mkv";

    // The panel on screen where its placement puts it, with a PiP window to record.
    std::unique_ptr<PanelGrabacion> panel_colocado() {
        auto panel = crear_panel();
        panel->show();
        disparar(pendientes(*panel, 100).at(0));
        agregar_pip();
        return panel;
    }

    void grabar_y_parar_por_el_usuario(PanelGrabacion& panel) {
        ASSERT_TRUE(entorno_panel::grabar(panel));
        ASSERT_TRUE(entorno_panel::parar(panel));
    }
    void grabar_y_parar_por_tiempo(PanelGrabacion& panel) {
        campo_segundos(panel)->setText("3");
        ASSERT_TRUE(entorno_panel::grabar(panel));
        disparar(temporizador_grabacion(panel));
        ASSERT_TRUE(entorno_panel::esperar_fase(panel, PanelGrabacion::Fase::inactiva));
    }

    std::vector<std::string> lineas_guardada() {
        std::vector<std::string> r;
        for (const auto& l : simulada::salida()) {
            if (l.starts_with(" Grabación guardada en ")) r.push_back(l);
        }
        return r;
    }

    Salida salida;
};

struct CasoParada {
    const char* nombre;
    const char* idioma;
    bool por_tiempo;
    const char* texto;
};

class AvisoTrasParada : public Aviso, public testing::WithParamInterface<CasoParada> {};

TEST_P(AvisoTrasParada, NombraElArchivoSobreElPanelYSeVaALosOchoSegundos) {
    const auto& caso = GetParam();
    configuracion(caso.idioma, entorno_panel::CLAVE);
    auto panel = panel_colocado();
    const QRect marco_panel = panel->frameGeometry();
    ASSERT_FALSE(aviso(*panel)->isVisible());

    if (caso.por_tiempo) {
        grabar_y_parar_por_tiempo(*panel);
    } else {
        grabar_y_parar_por_el_usuario(*panel);
    }

    EXPECT_EQ(lineas_guardada(), std::vector<std::string>{" Grabación guardada en " + RUTA});
    QWidget* nota = aviso(*panel);
    ASSERT_TRUE(nota->isVisible());
    EXPECT_EQ(texto_aviso(*panel)->text().toStdString(), caso.texto);
    // A window of its own that takes no focus and stays on top, as the panel does.
    EXPECT_TRUE(nota->isWindow());
    EXPECT_EQ(nota->windowType(), Qt::Tool);
    for (Qt::WindowType bandera :
         {Qt::WindowDoesNotAcceptFocus, Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint}) {
        EXPECT_TRUE(nota->windowFlags().testFlag(bandera)) << bandera;
    }
    EXPECT_TRUE(nota->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_NE(QApplication::focusWidget(), nota);
    // Just above the panel, centred on it; the panel where it was, at its size.
    const QRect marco = nota->frameGeometry();
    EXPECT_EQ(marco.bottom() + 1 + 6, marco_panel.top());
    EXPECT_LE(std::abs(marco.center().x() - marco_panel.center().x()), 1);
    EXPECT_LE(marco.width(), marco_panel.width());
    EXPECT_EQ(panel->frameGeometry(), marco_panel);
    if (const char* destino = std::getenv("TAMBOREL_CAPTURA_AVISO");
        destino && caso.por_tiempo && std::string(caso.idioma) == "es") {
        EXPECT_TRUE(dibujar_juntos(*panel, *nota).save(destino)) << destino;
    }

    QTimer* t = temporizador_aviso(*panel);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isActive());
    EXPECT_TRUE(t->isSingleShot());
    EXPECT_EQ(t->interval(), 8000);
    disparar(t);
    EXPECT_FALSE(nota->isVisible());
    EXPECT_TRUE(simulada::documentos_abiertos().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, AvisoTrasParada,
    testing::Values(CasoParada{"usuario_es", "es", false,
                               "Guardado: 2026-12-21 10-15-03.mkv · clic para abrir la carpeta"},
                    CasoParada{"tiempo_es", "es", true,
                               "Guardado: 2026-12-21 10-15-03.mkv · clic para abrir la carpeta"},
                    CasoParada{"usuario_en", "en", false,
                               "Saved: 2026-12-21 10-15-03.mkv · click to open the folder"},
                    CasoParada{"tiempo_en", "en", true,
                               "Saved: 2026-12-21 10-15-03.mkv · click to open the folder"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(Aviso, UnClicAbreLaCarpetaYLoOculta) {
    auto panel = panel_colocado();
    grabar_y_parar_por_el_usuario(*panel);
    QWidget* nota = aviso(*panel);
    ASSERT_TRUE(nota->isVisible());

    clic(nota, nota->rect().center(), Qt::RightButton);  // only the left button opens
    EXPECT_TRUE(nota->isVisible());
    EXPECT_TRUE(simulada::documentos_abiertos().empty());

    clic(nota, nota->rect().center());
    EXPECT_EQ(simulada::documentos_abiertos(), std::vector<std::string>{CARPETA});
    EXPECT_FALSE(nota->isVisible());
    EXPECT_FALSE(temporizador_aviso(*panel)->isActive());
}

// A STOPPED that names no file, or a file that is not there or holds nothing: the stop is no
// saved recording, and the note says so.
TEST_F(Aviso, SinArchivoUtilizableLoDiceEnLugarDelGuardado) {
    struct Caso {
        const char* nombre;
        std::optional<prueba::json> ruta;
        bool archivo_vacio = false;  // OBS names a file it left empty
    };
    for (const auto& caso : {Caso{"sin_outputPath", std::nullopt}, Caso{"vacia", ""},
                             Caso{"nula", nullptr}, Caso{"archivo_vacio", "", true}}) {
        SCOPED_TRACE(caso.nombre);
        grabar_en(caso.ruta);
        if (caso.archivo_vacio) {
            const std::string vacio = CARPETA + "/vacio.mkv";
            std::ofstream(std::filesystem::u8path(vacio));
            grabar_en(vacio);
            std::lock_guard<std::mutex> guarda(*cerrojo);
            obs->escribir_archivo = false;
        }
        auto panel = panel_colocado();
        grabar_y_parar_por_el_usuario(*panel);
        grabar_y_parar_por_tiempo(*panel);
        EXPECT_FALSE(obs_grabando());
        // What the user is told instead, after each stop: no file to look for.
        EXPECT_TRUE(aviso(*panel)->isVisible());
        EXPECT_EQ(texto_aviso(*panel)->text().toStdString(),
                  "OBS no escribió ningún archivo utilizable.");
        EXPECT_FALSE(temporizador_aviso(*panel)->isActive());
        EXPECT_TRUE(lineas_guardada().empty());
        const auto lineas = simulada::salida();
        const std::string sin_archivo =
            caso.archivo_vacio ? " OBS no escribió ningún archivo utilizable en " + CARPETA +
                                     "/vacio.mkv."
                               : " OBS no escribió ningún archivo utilizable.";
        EXPECT_EQ(std::count(lineas.begin(), lineas.end(), sin_archivo), 2);
        clic(aviso(*panel), aviso(*panel)->rect().center());  // a click only hides it
        EXPECT_FALSE(aviso(*panel)->isVisible());
        EXPECT_TRUE(simulada::documentos_abiertos().empty());
    }
}

TEST_F(Aviso, SigueAlPanelArrastradoYVaDebajoSiArribaNoCabe) {
    auto panel = panel_colocado();
    grabar_y_parar_por_el_usuario(*panel);
    QWidget* nota = aviso(*panel);
    ASSERT_TRUE(nota->isVisible());

    const QPoint agarre = panel->frameGeometry().topLeft() + QPoint(300, 5);
    arrastrar(panel.get(), agarre, agarre + QPoint(-500, -400));
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(160, 547));
    EXPECT_EQ(nota->frameGeometry().bottom() + 1 + 6, 547);
    EXPECT_LE(std::abs(nota->frameGeometry().center().x() - panel->frameGeometry().center().x()),
              1);

    // At the top of the screen the note goes just below the panel.
    panel->move(160, 0);
    EXPECT_EQ(nota->frameGeometry().top(), 85 + 6);
    EXPECT_TRUE(nota->isVisible());
}

TEST_F(Aviso, SeVaConUnaNuevaGrabacionYCuandoElPanelSeMinimizaOSeCierra) {
    struct Caso {
        const char* nombre;
        std::function<void(PanelGrabacion&)> accion;
    };
    for (const auto& caso : {
             Caso{"nueva_grabacion", [](PanelGrabacion& p) { p.toggle_grabacion(); }},
             Caso{"minimizado", [](PanelGrabacion& p) { p.showMinimized(); }},
             Caso{"cerrado", [](PanelGrabacion& p) { p.close(); }},
         }) {
        SCOPED_TRACE(caso.nombre);
        auto panel = panel_colocado();
        grabar_y_parar_por_el_usuario(*panel);
        ASSERT_TRUE(aviso(*panel)->isVisible());
        caso.accion(*panel);
        EXPECT_FALSE(aviso(*panel)->isVisible());
        EXPECT_FALSE(temporizador_aviso(*panel)->isActive());
        EXPECT_TRUE(simulada::documentos_abiertos().empty());
        obs_graba(false);
    }
}

// Closing the panel while OBS records: the line says where the file went; no note, since the
// panel and the program are going.
TEST_F(Aviso, AlCerrarMientrasGrabaSoloLaLinea) {
    auto panel = panel_colocado();
    ASSERT_TRUE(entorno_panel::grabar(*panel));
    ASSERT_TRUE(obs_grabando());
    simulada::limpiar_registro();
    EXPECT_FALSE(panel->close());  // not yet: once OBS has stopped
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return !panel->isVisible(); }));
    EXPECT_EQ(lineas_guardada(), std::vector<std::string>{" Grabación guardada en " + RUTA});
    EXPECT_FALSE(aviso(*panel)->isVisible());
}

TEST_F(Aviso, UnNombreLargoPierdeSuMitadYElAvisoNoPasaDelAnchoDelPanel) {
    const std::string nombre = std::string(150, 'x') + ".mkv";
    grabar_en(CARPETA + "/" + nombre);
    auto panel = panel_colocado();
    grabar_y_parar_por_el_usuario(*panel);
    QWidget* nota = aviso(*panel);
    ASSERT_TRUE(nota->isVisible());
    EXPECT_LE(nota->frameGeometry().width(), 600);
    const std::string texto = texto_aviso(*panel)->text().toStdString();
    EXPECT_TRUE(texto.starts_with("Guardado: xxx")) << texto;
    EXPECT_NE(texto.find("…"), std::string::npos) << texto;
    EXPECT_NE(texto.find("x.mkv · clic para abrir la carpeta"), std::string::npos) << texto;
    // The whole path is still there, in its tooltip, and a click opens the folder.
    EXPECT_EQ(nota->toolTip().toStdString(), CARPETA + "/" + nombre);
    clic(nota, nota->rect().center());
    EXPECT_EQ(simulada::documentos_abiertos(), std::vector<std::string>{CARPETA});
}

}  // namespace

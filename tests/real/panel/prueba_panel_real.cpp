// The panel on a real X display (Xvfb + openbox, Qt's xcb platform) against real OBS Studio
// from the bed and a real Chromium PiP window: its screenshot, the refused start without a PiP
// window, a 3-second limit that stops by itself and says where the file went (its line and
// the note above the panel), closing the panel while it records, and OBS killed and started
// again while the panel is open.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "obs/cliente_websocket.h"
#include "obs/hechos_obs.h"
#include "panel/aviso_guardado.h"
#include "panel/panel_grabacion.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/comun/escritorio_qt.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

using aviso_guardado::AvisoGuardado;
using panel_grabacion::PanelGrabacion;
using Fase = PanelGrabacion::Fase;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using obs::json;
using plataforma::Ventana;

// The panel's widgets, found by the names the panel gives them.
QPushButton* boton_grabar(const PanelGrabacion& p) {
    return p.findChild<QPushButton*>(PanelGrabacion::BOTON_GRABAR);
}
QLineEdit* campo_segundos(const PanelGrabacion& p) {
    return p.findChild<QLineEdit*>(PanelGrabacion::CAMPO_SEGUNDOS);
}

QApplication& aplicacion() { return escritorio_qt::aplicacion("prueba_panel_real"); }
using escritorio_qt::cerca;
using escritorio_qt::esperar_con_eventos;

class PanelReal : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY";
        const char* clave = std::getenv("BANCO_OBS_CLAVE");
        if (!clave) GTEST_SKIP() << "sin OBS del banco";
        prueba::escribir_ajustes(carpeta_ / "config", prueba::ajustes_con_clave(clave));
        setenv("XDG_CONFIG_HOME", (carpeta_ / "config").c_str(), 1);
        // As in the program, the settings path is set first.
        prueba::iniciar_como_el_programa();
        aplicacion();
        obs::OpcionesCliente opciones;
        opciones.password = clave;
        obs_ = std::make_unique<obs::ClienteWebSocket>(opciones);
        if (grabando()) obs_->peticion("StopRecord");
    }

    void TearDown() override {
        if (obs_ && obs_->abierto() && grabando()) obs_->peticion("StopRecord");
        obs_.reset();
        chromium_.reset();
        procesos_prueba::detener(obs_de_nuevo_);
    }

    bool grabando() { return obs_->peticion("GetRecordStatus").value("outputActive", false); }

    Ventana abrir_pip() {
        if (!chromium_pip::disponible()) {
            ADD_FAILURE() << "sin chromium o xdotool";
            return 0;
        }
        chromium_ = std::make_unique<chromium_pip::Chromium>(carpeta_, "panel-prueba");
        std::string fallo;
        const std::optional<Ventana> pip = chromium_->pagina_y_pip(fallo, esperar_con_eventos);
        EXPECT_TRUE(pip) << fallo;
        return pip.value_or(0);
    }

    std::unique_ptr<PanelGrabacion> panel_visible() {
        // One pass at a time from the test itself, on the panel's own scanner.
        auto panel = std::make_unique<PanelGrabacion>(PanelGrabacion::Escaneo::ninguno);
        panel->show();
        // Placement at 100 ms and the icon refresh at 1 s, on the real clock.
        esperar_con_eventos([] { return false; }, 1500ms);
        return panel;
    }

    prueba::CarpetaTemporal carpeta_{"tamborel-panel"};
    std::unique_ptr<chromium_pip::Chromium> chromium_;
    std::unique_ptr<obs::ClienteWebSocket> obs_;
    pid_t obs_de_nuevo_ = 0;  // an OBS this test started, stopped by its pid at the end
};

TEST_F(PanelReal, CapturaDelPanel) {
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    const QRect marco = panel->frameGeometry();
    EXPECT_EQ(marco, QRect(660, 947, 600, 85));
    // The X server's own pixels, root window cut to the panel's frame.
    const QImage imagen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, marco.x(), marco.y(), marco.width(), marco.height())
                              .toImage();
    const char* destino = std::getenv("TAMBOREL_CAPTURA_PANEL");
    if (destino) {
        EXPECT_TRUE(imagen.save(destino)) << destino;
    }
    ASSERT_EQ(imagen.size(), QSize(600, 85));
    // The record button's longer texts, to be looked at beside it (panel_Grabando.png, ...).
    if (destino) {
        const std::string base = fs::path(destino).replace_extension().string();
        for (const char* otro : {"Grabando", "Recording"}) {
            boton_grabar(*panel)->setText(otro);
            esperar_con_eventos([] { return false; }, 300ms);
            const QImage con_otro =
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, marco.x(), marco.y(), marco.width(), marco.height())
                    .toImage();
            EXPECT_TRUE(con_otro.save(QString::fromStdString(base + "_" + otro + ".png")));
        }
        boton_grabar(*panel)->setText("Grabar");
    }

    // The bed's desktop composes nothing: the corners are the panel's grey, not black.
    ASSERT_FALSE(plataforma::hay_compositor());
    for (const QPoint esquina : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 84), QPoint(599, 84)}) {
        EXPECT_TRUE(cerca(imagen.pixelColor(esquina), QColor("#cccccc")))
            << esquina.x() << "," << esquina.y() << ": "
            << imagen.pixelColor(esquina).name().toStdString();
    }
    // The grey box across the middle row, between and around the widgets.
    int grises = 0;
    for (int x = 0; x < imagen.width(); ++x) {
        grises += cerca(imagen.pixelColor(x, imagen.height() / 2), QColor("#cccccc"));
    }
    EXPECT_GT(grises, 100);
    // The record button: red, with white text inside.
    const QRect boton(boton_grabar(*panel)->mapTo(panel.get(), QPoint(0, 0)),
                      boton_grabar(*panel)->size());
    EXPECT_TRUE(cerca(imagen.pixelColor(boton.left() + 4, boton.center().y()), QColor("#ff3c3c")));
    int blancos = 0;
    for (int x = boton.left(); x <= boton.right(); ++x) {
        for (int y = boton.top(); y <= boton.bottom(); ++y) {
            blancos += cerca(imagen.pixelColor(x, y), Qt::white, 30);
        }
    }
    EXPECT_GT(blancos, 20);
    // The product mark and the glyphs of the icon buttons are drawn, each over the grey.
    std::vector<QWidget*> dibujados;
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) dibujados.push_back(l);
    }
    EXPECT_EQ(dibujados.size(), 1u);
    for (const char* nombre : {PanelGrabacion::BOTON_AYUDA, PanelGrabacion::BOTON_MINIMIZAR,
                               PanelGrabacion::BOTON_CERRAR}) {
        dibujados.push_back(panel->findChild<QPushButton*>(nombre));
    }
    for (QWidget* w : dibujados) {
        ASSERT_TRUE(w);
        const QRect zona(w->mapTo(panel.get(), QPoint(0, 0)), w->size());
        int tinta = 0;
        for (int x = zona.left(); x <= zona.right(); ++x) {
            for (int y = zona.top(); y <= zona.bottom(); ++y) {
                tinta += !cerca(imagen.pixelColor(x, y), QColor("#cccccc"), 40);
            }
        }
        EXPECT_GT(tinta, 20) << w->objectName().toStdString();
    }
}

TEST_F(PanelReal, SinVentanaPipNoGraba) {
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    bool aviso = false;
    QTimer::singleShot(300, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        aviso = caja && caja->icon() == QMessageBox::Warning;
        if (caja) caja->done(0);
    });
    panel->toggle_grabacion();
    EXPECT_TRUE(aviso);
    EXPECT_FALSE(grabando());
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
}

// The panel's lines on standard output while it lives, shown again at its end, so that the
// test's own failures written meanwhile are not lost.
class SalidaCapturada {
  public:
    SalidaCapturada() { testing::internal::CaptureStdout(); }
    ~SalidaCapturada() { terminar(); }
    SalidaCapturada(const SalidaCapturada&) = delete;
    SalidaCapturada& operator=(const SalidaCapturada&) = delete;
    const std::string& terminar() {
        if (!hecha_) {
            texto_ = testing::internal::GetCapturedStdout();
            hecha_ = true;
            std::cout << texto_ << std::flush;
        }
        return texto_;
    }

  private:
    bool hecha_ = false;
    std::string texto_;
};

// The path in the line " Grabación guardada en {ruta}", or nothing.
std::optional<std::string> ruta_guardada(const std::string& salida) {
    const std::string marca = " Grabación guardada en ";
    std::size_t inicio = 0;
    while (inicio < salida.size()) {
        const std::size_t fin = std::min(salida.find('\n', inicio), salida.size());
        const std::string linea = salida.substr(inicio, fin - inicio);
        if (linea.rfind(marca, 0) == 0) return linea.substr(marca.size());
        inicio = fin + 1;
    }
    return std::nullopt;
}

// The note above the panel while it is up: its window, and its text.
QWidget* aviso_guardado(const PanelGrabacion& p) {
    return p.findChild<QWidget*>(AvisoGuardado::NOMBRE);
}
QLabel* texto_aviso(const PanelGrabacion& p) {
    return p.findChild<QLabel*>(AvisoGuardado::NOMBRE_TEXTO);
}

TEST_F(PanelReal, LimiteDeTresSegundosSeDetieneSolo) {
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    campo_segundos(*panel)->setText("3");
    SalidaCapturada salida;
    panel->toggle_grabacion();
    ASSERT_TRUE(panel->esta_grabando());
    // The limit counts from OBS's confirmation of the start to the limit's stop; meanwhile
    // OBS's own count of the recording, read while it records.
    ASSERT_TRUE(esperar_con_eventos([&] { return panel->fase() == Fase::grabando; }, 10s))
        << "OBS no confirmó el inicio";
    const auto inicio = std::chrono::steady_clock::now();
    long long duracion = 0;
    ASSERT_TRUE(esperar_con_eventos(
        [&] {
            duracion = std::max(
                duracion, obs_->peticion("GetRecordStatus").value("outputDuration", 0LL));
            return panel->fase() != Fase::grabando;
        },
        15s))
        << "la grabación no se detuvo sola";
    const auto parada = std::chrono::steady_clock::now() - inicio;
    // Stopped once OBS has said so: the saved line and the note come with its STOPPED.
    ASSERT_TRUE(
        esperar_con_eventos([&] { return panel->fase() == Fase::inactiva && !grabando(); }, 10s))
        << "OBS no confirmó la parada";
    const auto ruta = ruta_guardada(salida.terminar());
    ASSERT_TRUE(ruta) << "ninguna línea dice dónde quedó la grabación";
    EXPECT_TRUE(fs::is_regular_file(*ruta)) << *ruta;

    // The note, just above the panel, names the file; on the X server's own pixels.
    QWidget* aviso = aviso_guardado(*panel);
    ASSERT_TRUE(aviso && aviso->isVisible()) << "no se ve el aviso";
    const std::string nombre = fs::path(*ruta).filename().string();
    EXPECT_EQ(texto_aviso(*panel)->text().toStdString(),
              "Guardado: " + nombre + " · clic para abrir la carpeta");
    EXPECT_NE(QGuiApplication::focusWindow(), aviso->windowHandle());
    esperar_con_eventos([] { return false; }, 300ms);  // mapped and painted
    const QRect marco_aviso = aviso->frameGeometry();
    const QRect marco_panel = panel->frameGeometry();
    EXPECT_EQ(marco_aviso.bottom() + 1 + 6, marco_panel.top());
    const QRect zona = marco_aviso.united(marco_panel).adjusted(-10, -10, 10, 10);
    const QImage imagen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, zona.x(), zona.y(), zona.width(), zona.height())
                              .toImage();
    if (const char* destino = std::getenv("TAMBOREL_CAPTURA_AVISO")) {
        EXPECT_TRUE(imagen.save(destino)) << destino;
    }
    // Its dark box with white text in it.
    const QRect caja(marco_aviso.topLeft() - zona.topLeft(), marco_aviso.size());
    int oscuros = 0;
    int blancos = 0;
    for (int x = caja.left(); x <= caja.right(); ++x) {
        for (int y = caja.top(); y <= caja.bottom(); ++y) {
            oscuros += cerca(imagen.pixelColor(x, y), QColor("#333333"));
            blancos += cerca(imagen.pixelColor(x, y), Qt::white, 30);
        }
    }
    EXPECT_GT(oscuros, caja.width() * caja.height() / 2);
    EXPECT_GT(blancos, 50);
    const auto visto = std::chrono::steady_clock::now();
    std::cout << "parada tras "
              << std::chrono::duration_cast<std::chrono::milliseconds>(parada).count()
              << " ms; duración según OBS " << duracion << " ms" << std::endl;
    // The limit timer fires at total + 1 seconds (a coarse Qt timer: within 5%).
    EXPECT_GE(parada, 3700ms);
    EXPECT_LE(parada, 5500ms);
    // OBS recorded meanwhile, and no longer than the limit. Its count is of the frames it
    // rendered (frames times the frame time), which on a busy machine, where it skips
    // frames, falls short of the time it recorded: not a measure of the limit.
    EXPECT_GT(duracion, 0);
    EXPECT_LE(duracion, 5500);
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    // Written out once OBS's output has really stopped (at StopRecord's answer it may be empty).
    std::error_code sin_tamano;
    EXPECT_GT(fs::file_size(*ruta, sin_tamano), 0u) << *ruta;
    EXPECT_TRUE(esperar_con_eventos([&] { return !plataforma::es_ventana(pip); }, 10s))
        << "la ventana PiP sigue abierta";
    // Eight seconds after the stop the note goes by itself.
    EXPECT_TRUE(esperar_con_eventos([&] { return !aviso->isVisible(); }, 15s));
    const auto a_la_vista = std::chrono::steady_clock::now() - visto;
    std::cout << "aviso a la vista "
              << std::chrono::duration_cast<std::chrono::milliseconds>(a_la_vista).count()
              << " ms más" << std::endl;
    EXPECT_GE(a_la_vista, 6s);
}

TEST_F(PanelReal, CerrarMientrasGrabaDetieneYCierraLaVentanaConfirmada) {
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    panel->toggle_grabacion();
    ASSERT_TRUE(esperar_con_eventos([&] { return grabando(); }, 5s));
    // The scanner's pass, as its thread would run it: confirms the first suitable window.
    auto& escaner = panel->escaner_pip();
    escaner.cargar();
    escaner.convertir_todas_las_ventanas();
    const auto estado = escaner.leer_estado_pip();
    ASSERT_TRUE(estado.confirmado());
    // The close waits for OBS's STOPPED, on the event loop, not on the GUI thread.
    EXPECT_FALSE(panel->close());
    EXPECT_TRUE(esperar_con_eventos([&] { return !panel->isVisible(); }, 10s));
    EXPECT_TRUE(esperar_con_eventos([&] { return !grabando(); }, 10s));
    EXPECT_TRUE(esperar_con_eventos([&] { return !plataforma::es_ventana(estado.hwnd); }, 10s))
        << "la ventana confirmada sigue abierta";
}

// OBS is killed (as a crash would end it) while the panel is open, and the user starts it
// again: the press while it is away fails at once, and afterwards the panel records in the new
// OBS and the scanner fits the capture item there. Last: it leaves the bed's own OBS stopped.
TEST_F(PanelReal, ObsMataYVuelveAArrancarConElPanelAbierto) {
    const char* pid_banco = std::getenv("BANCO_OBS_PID");
    const char* home = std::getenv("BANCO_OBS_HOME");
    ASSERT_TRUE(pid_banco && home) << "sin OBS del banco";
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    auto& escaner = panel->escaner_pip();
    escaner.cargar();
    escaner.convertir_todas_las_ventanas();
    ASSERT_TRUE(escaner.leer_estado_pip().confirmado());

    obs_.reset();
    ASSERT_EQ(kill(std::atoi(pid_banco), SIGKILL), 0);
    const auto puerto_abierto = [] {
        return plataforma::probar_puerto("127.0.0.1", hechos_obs::PUERTO_WEBSOCKET, 200ms);
    };
    ASSERT_TRUE(esperar_con_eventos([&] { return !puerto_abierto(); }, 10s));
    // Once the panel has heard that OBS is gone, a press fails at once.
    ASSERT_TRUE(esperar_con_eventos([&] { return !panel->conexion_abierta(); }, 10s));
    esperar_con_eventos([] { return false; }, 100ms);
    panel->toggle_grabacion();
    ASSERT_TRUE(esperar_con_eventos([&] { return !panel->esperando_a_obs(); }, 5s));
    EXPECT_FALSE(panel->esta_grabando());

    obs_de_nuevo_ = procesos_prueba::lanzar(
        {"env", std::string("HOME=") + home, std::string("XDG_CONFIG_HOME=") + home + "/.config",
         "LIBGL_ALWAYS_SOFTWARE=1", "obs", "--minimize-to-tray", "--disable-shutdown-check"},
        procesos_prueba::archivo_de_salida(fs::path(home) / "obs-de-nuevo.salida"),
        procesos_prueba::salida_nula());
    ASSERT_TRUE(esperar_con_eventos(puerto_abierto, 120s)) << "OBS no volvió a abrir el puerto";
    obs::OpcionesCliente opciones;
    opciones.password = std::getenv("BANCO_OBS_CLAVE");
    ASSERT_TRUE(esperar_con_eventos(
        [&] {
            try {
                obs_ = std::make_unique<obs::ClienteWebSocket>(opciones);
                return true;
            } catch (const obs::ErrorCliente&) {
                return false;
            }
        },
        30s));
    // The dedicated scene and its capture input, as the preparation makes them, in this OBS.
    const std::string escena(hechos_obs::SCENE_NAME);
    const std::string fuente(hechos_obs::SOURCE_NAME);
    obs_->peticion("CreateScene", {{"sceneName", escena}});
    obs_->peticion("CreateInput", {{"sceneName", escena},
                                   {"inputName", fuente},
                                   {"inputKind", hechos::TIPO_CAPTURA},
                                   {"sceneItemEnabled", true}});

    // The scanner's next pass loads it afresh: the window is confirmed again and fitted here.
    escaner.convertir_todas_las_ventanas();
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
    const json items = obs_->peticion("GetSceneItemList", {{"sceneName", escena}});
    ASSERT_FALSE(items.value("sceneItems", json::array()).empty());
    const json transformacion = obs_->peticion(
        "GetSceneItemTransform",
        {{"sceneName", escena},
         {"sceneItemId", items["sceneItems"][0]["sceneItemId"]}})["sceneItemTransform"];
    EXPECT_EQ(transformacion.value("cropLeft", -1), 3);
    EXPECT_EQ(transformacion.value("boundsType", ""), "OBS_BOUNDS_SCALE_OUTER");

    // The panel's next press records in the new OBS, and its stop leaves a file.
    const fs::path carpeta_grabaciones =
        obs_->peticion("GetRecordDirectory").value("recordDirectory", "");
    const auto antes = fs::file_time_type::clock::now();
    // The panel's connection found the new OBS by itself.
    ASSERT_TRUE(esperar_con_eventos([&] { return panel->conexion_abierta(); }, 10s));
    panel->toggle_grabacion();
    ASSERT_TRUE(panel->esta_grabando());
    EXPECT_TRUE(esperar_con_eventos([&] { return grabando(); }, 5s)) << "OBS no graba";
    ASSERT_TRUE(esperar_con_eventos([&] { return panel->fase() == Fase::grabando; }, 10s));
    esperar_con_eventos([] { return false; }, 2s);
    panel->toggle_grabacion();
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_TRUE(esperar_con_eventos([&] { return !grabando(); }, 10s));
    std::optional<fs::path> archivo;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(carpeta_grabaciones, error)) {
        if (e.is_regular_file() && e.last_write_time() >= antes && e.file_size() > 0) {
            archivo = e.path();
        }
    }
    EXPECT_TRUE(archivo) << "ninguna grabación nueva en " << carpeta_grabaciones;
    if (archivo) std::cout << "grabación: " << *archivo << std::endl;
}

}  // namespace

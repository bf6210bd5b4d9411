// The recording panel on a 1920x1080 offscreen screen, the simulated desktop and a scripted
// OBS behind the fake obs-websocket server. Qt's timers are fired by hand, never waited for.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/panel/entorno_panel.h"

namespace {

using panel_grabacion::PanelGrabacion;

using namespace std::chrono_literals;
using entorno_panel::boton_ayuda;
using entorno_panel::boton_cerrar;
using entorno_panel::boton_grabar;
using entorno_panel::boton_minimizar;
using entorno_panel::campo_horas;
using entorno_panel::campo_minutos;
using entorno_panel::campo_segundos;
using entorno_panel::disparar;
using entorno_panel::esperar_fase;
using entorno_panel::grabar;
using entorno_panel::parar;
using entorno_panel::pendientes;
using entorno_panel::texto_nota;
using entorno_panel::reloj_duracion;
using entorno_panel::temporizador_grabacion;
using entorno_panel::timer_duracion;
using entorno_panel::timer_visual;
using Panel = entorno_panel::PanelPrueba;
using Fase = PanelGrabacion::Fase;
namespace fs = std::filesystem;

std::string texto(const QLineEdit* campo) { return campo->text().toStdString(); }

bool misma_imagen(const QIcon& icono, const std::string& archivo) {
    const QIcon esperado(QString::fromStdString(recursos::obtener_ruta_recurso(archivo)));
    return !icono.isNull() && icono.pixmap(24, 24).toImage() == esperado.pixmap(24, 24).toImage();
}

// ---- Construction -------------------------------------------------------------------------

// The panel's widgets as the user meets them, left to right.
std::vector<QWidget*> en_orden(const PanelGrabacion& p) {
    return {campo_horas(p),    campo_minutos(p), campo_segundos(p),  boton_grabar(p),
            reloj_duracion(p), boton_ayuda(p),   boton_minimizar(p), boton_cerrar(p)};
}

// Where a widget lies, in the panel's own coordinates.
QRect en_panel(const QWidget* w, const QWidget* panel) {
    return QRect(w->mapTo(panel, QPoint(0, 0)), w->size());
}

// The panel as it is drawn, laid out and shown.
QImage dibujo(PanelGrabacion& panel) {
    panel.show();
    QApplication::processEvents();
    return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Relative luminance and contrast ratio as WCAG 2 defines them.
double luminancia(QColor c) {
    const auto lineal = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lineal(c.redF()) + 0.7152 * lineal(c.greenF()) + 0.0722 * lineal(c.blueF());
}
double contraste(QColor a, QColor b) {
    const double la = luminancia(a);
    const double lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
int distancia(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

// What one area of the drawing shows: the colour that fills most of it, and the ink that
// stands out most from that colour (the text or the glyph on it).
struct Tinta {
    QColor fondo;
    QColor tinta;
};
Tinta leer_tinta(const QImage& imagen, const QRect& zona) {
    std::map<QRgb, int> cuenta;
    for (int y = zona.top(); y <= zona.bottom(); ++y) {
        for (int x = zona.left(); x <= zona.right(); ++x) ++cuenta[imagen.pixel(x, y)];
    }
    const auto mayor = std::max_element(cuenta.begin(), cuenta.end(),
                                        [](auto a, auto b) { return a.second < b.second; });
    const QColor fondo = QColor::fromRgba(mayor->first);
    QColor tinta = fondo;
    for (const auto& [rgb, n] : cuenta) {
        if (contraste(QColor::fromRgba(rgb), fondo) > contraste(tinta, fondo)) {
            tinta = QColor::fromRgba(rgb);
        }
    }
    return {fondo, tinta};
}

TEST_F(Panel, VentanaYWidgetsDeIzquierdaADerecha) {
    auto panel = crear_panel();
    EXPECT_EQ(panel->windowTitle().toStdString(), "Grabación OBS");
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel->windowFlags() & ~Qt::WindowType_Mask,
              Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    EXPECT_EQ(panel->minimumSize(), panel->maximumSize());  // the user cannot resize it
    EXPECT_FALSE(panel->windowIcon().isNull());
    dibujo(*panel);

    // The product mark comes first, whole (its label as wide and as tall as its drawing),
    // then every control in its place, none covering another, each wholly on the panel and on
    // one line with the others.
    QLabel* marca = nullptr;
    for (QLabel* l : panel->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) marca = l;
    }
    ASSERT_TRUE(marca);
    const QRect rect_marca = en_panel(marca, panel.get());
    EXPECT_TRUE(panel->rect().contains(rect_marca));
    EXPECT_LE(marca->pixmap().width(), rect_marca.width());
    EXPECT_LE(marca->pixmap().height(), rect_marca.height());
    QRect anterior = rect_marca;
    for (QWidget* w : en_orden(*panel)) {
        const std::string nombre = w->objectName().toStdString();
        const QRect r = en_panel(w, panel.get());
        EXPECT_TRUE(w->isVisible()) << nombre;
        EXPECT_TRUE(panel->rect().contains(r)) << nombre;
        EXPECT_LT(anterior.right(), r.left()) << nombre;
        EXPECT_LE(std::abs(r.center().y() - rect_marca.center().y()), 1) << nombre;
        anterior = r;
    }
}

TEST_F(Panel, ContenidoYTooltipsDeCadaWidget) {
    auto panel = crear_panel();
    const std::pair<QLineEdit*, const char*> campos[] = {
        {campo_horas(*panel), "hh"}, {campo_minutos(*panel), "mm"}, {campo_segundos(*panel), "ss"}};
    for (const auto& [campo, marcador] : campos) {
        EXPECT_EQ(campo->placeholderText().toStdString(), marcador);
        EXPECT_TRUE(campo->text().isEmpty());
    }
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(boton_grabar(*panel)->toolTip().toStdString(), "Iniciar/detener grabación");
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "tamborel.png"));
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:00");
    EXPECT_EQ(reloj_duracion(*panel)->alignment(), Qt::AlignCenter);

    struct Pequeno {
        QPushButton* boton;
        const char* icono;
        const char* tooltip;
    };
    for (const auto& b : {Pequeno{.boton = boton_ayuda(*panel),
                         .icono = "ayuda.png",
                         .tooltip = "Abrir ayuda del usuario"},
                          Pequeno{.boton = boton_minimizar(*panel),
                          .icono = "minimizar.png",
                          .tooltip = "Minimizar panel"},
                          Pequeno{.boton = boton_cerrar(*panel),
                          .icono = "cerrar.png",
                          .tooltip = "Cerrar Tamborel"}}) {
        EXPECT_TRUE(b.boton->text().isEmpty()) << b.icono;
        EXPECT_TRUE(misma_imagen(b.boton->icon(), b.icono)) << b.icono;
        EXPECT_EQ(b.boton->toolTip().toStdString(), b.tooltip);
    }
    // Every icon is drawn whole inside its button.
    for (QPushButton* b : {boton_grabar(*panel), boton_ayuda(*panel), boton_minimizar(*panel),
                           boton_cerrar(*panel)}) {
        EXPECT_LE(b->iconSize().width(), b->width()) << b->objectName().toStdString();
        EXPECT_LE(b->iconSize().height(), b->height()) << b->objectName().toStdString();
    }
}

// The fields show their placeholder and two digits whole, and the clock its longest reading,
// with the fonts their style sheets give them, inside the room border and padding leave.
TEST_F(Panel, CamposYRelojMuestranSuTextoEntero) {
    auto panel = crear_panel();
    dibujo(*panel);
    for (QLineEdit* campo : {campo_horas(*panel), campo_minutos(*panel), campo_segundos(*panel)}) {
        QStyleOptionFrame opcion;
        opcion.initFrom(campo);
        opcion.lineWidth = campo->hasFrame() ? 1 : 0;
        const QRect dentro =
            campo->style()->subElementRect(QStyle::SE_LineEditContents, &opcion, campo);
        const QFontMetrics metricas(campo->font());
        for (const QString& t : {campo->placeholderText(), QString("59")}) {
            EXPECT_LE(metricas.horizontalAdvance(t), dentro.width())
                << campo->objectName().toStdString() << " " << t.toStdString();
            EXPECT_LE(metricas.height(), dentro.height()) << campo->objectName().toStdString();
        }
    }
    QLabel* reloj = reloj_duracion(*panel);
    const QFontMetrics metricas(reloj->font());
    const QRect dentro = reloj->contentsRect();
    for (const QString& t : {QString("00:00:00"), QString("99:59:59")}) {
        EXPECT_LE(metricas.horizontalAdvance(t), dentro.width()) << t.toStdString();
        EXPECT_LE(metricas.height(), dentro.height()) << t.toStdString();
    }
}

// What the user sees of the style sheets: a rounded panel, a record button that stands out
// from it with a legible text, icon buttons with no plate of their own, and fields and a
// clock that read as boxes with legible texts.
TEST_F(Panel, LoQueSeVeDeCadaWidget) {
    auto panel = crear_panel();
    campo_minutos(*panel)->setText("12");
    const QImage imagen = dibujo(*panel);
    QWidget* contenedor = panel->findChild<QWidget*>("contenedorPanel");
    ASSERT_TRUE(contenedor);
    const QRect caja = en_panel(contenedor, panel.get());
    const QColor panel_fondo = leer_tinta(imagen, caja).fondo;
    EXPECT_EQ(panel_fondo.alpha(), 255);
    // Rounded: the container's corner lets the desktop through, its edge's middle does not.
    EXPECT_LT(qAlpha(imagen.pixel(caja.topLeft())), 255);
    EXPECT_EQ(qAlpha(imagen.pixel(caja.center().x(), caja.top())), 255);

    // The record button's text is read with its icon set aside, which has colours of its own.
    boton_grabar(*panel)->setIcon(QIcon());
    const Tinta grabar = leer_tinta(dibujo(*panel), en_panel(boton_grabar(*panel), panel.get()));
    EXPECT_GT(distancia(grabar.fondo, panel_fondo), 120);
    EXPECT_GE(contraste(grabar.fondo, grabar.tinta), 3.0);

    // Busy while OBS has not confirmed a start or a stop: it looks other than a button that
    // takes a click, and its text stays legible.
    boton_grabar(*panel)->setText(QString::fromStdString(idioma::obtener_texto("boton_iniciando")));
    boton_grabar(*panel)->setEnabled(false);
    const Tinta ocupado = leer_tinta(dibujo(*panel), en_panel(boton_grabar(*panel), panel.get()));
    EXPECT_GT(distancia(ocupado.fondo, grabar.fondo), 40);
    EXPECT_GT(distancia(ocupado.fondo, panel_fondo), 60);
    EXPECT_GE(contraste(ocupado.fondo, ocupado.tinta), 3.0);

    for (QPushButton* b : {boton_ayuda(*panel), boton_minimizar(*panel), boton_cerrar(*panel)}) {
        const Tinta t = leer_tinta(imagen, en_panel(b, panel.get()));
        EXPECT_EQ(t.fondo, panel_fondo) << b->objectName().toStdString();
        EXPECT_GE(contraste(t.fondo, t.tinta), 3.0) << b->objectName().toStdString();
    }
    for (QWidget* w : {static_cast<QWidget*>(campo_minutos(*panel)),
                       static_cast<QWidget*>(reloj_duracion(*panel))}) {
        const Tinta t = leer_tinta(imagen, en_panel(w, panel.get()));
        EXPECT_GT(distancia(t.fondo, panel_fondo), 20) << w->objectName().toStdString();
        EXPECT_GE(contraste(t.fondo, t.tinta), 4.5) << w->objectName().toStdString();
    }
}

// Without a compositor a window's clear pixels come out black: the bar is drawn square and
// whole in its own grey there, and rounded on clear corners where the desktop composes.
TEST_F(Panel, SinCompositorLasEsquinasSonDelColorDelPanel) {
    for (const bool compositor : {true, false}) {
        SCOPED_TRACE(compositor ? "con compositor" : "sin compositor");
        simulada::compositor(compositor);
        auto panel = crear_panel();
        panel->show();
        EXPECT_EQ(panel->testAttribute(Qt::WA_TranslucentBackground), compositor);
        const QImage imagen = panel->grab().toImage();
        for (const QPoint esquina : {QPoint(0, 0), QPoint(imagen.width() - 1, 0),
                                     QPoint(0, imagen.height() - 1),
                                     QPoint(imagen.width() - 1, imagen.height() - 1)}) {
            const QColor color = imagen.pixelColor(esquina);
            if (compositor) {
                EXPECT_EQ(color.alpha(), 0) << esquina.x() << "," << esquina.y();
            } else {
                EXPECT_EQ(color.alpha(), 255);
                EXPECT_EQ(color.name().toStdString(), "#cccccc")
                    << esquina.x() << "," << esquina.y();
            }
        }
        panel.reset();
    }
    simulada::compositor(true);
}

// What a screen reader says for a widget: its accessible name.
std::string nombre_accesible(QWidget* w) {
    QAccessibleInterface* interfaz = QAccessible::queryAccessibleInterface(w);
    return interfaz ? interfaz->text(QAccessible::Name).toStdString() : "";
}

// Every control says what it is in the panel's language, the record button what a press does
// and how the recording stands, the clock its time; the window's title is in the language
// too. Enter in a limit field presses the record button, and the limit typed there holds.
TEST_F(Panel, CadaControlSeNombraEnSuIdiomaYIntroEnUnCampoGraba) {
    struct Caso {
        const char* idioma;
        const char* titulo;
        std::vector<std::string> nombres;  // hh, mm, ss, help, minimise, close
        const char* grabar;
        const char* grabando;
        const char* reloj;
    };
    for (const Caso& caso :
         {Caso{"es", "Grabación OBS",
               {"Límite en horas", "Límite en minutos", "Límite en segundos", "Ayuda",
                "Minimizar", "Cerrar"},
               "Grabar", "Detener la grabación: grabando", "Tiempo grabado: 00:00:00"},
          Caso{"en", "OBS Recording",
               {"Limit in hours", "Limit in minutes", "Limit in seconds", "Help", "Minimize",
                "Close"},
               "Record", "Stop recording: recording", "Time recorded: 00:00:00"}}) {
        SCOPED_TRACE(caso.idioma);
        auto panel = panel_en(caso.idioma);
        EXPECT_EQ(panel->windowTitle().toStdString(), caso.titulo);
        QWidget* controles[] = {campo_horas(*panel),  campo_minutos(*panel),
                                campo_segundos(*panel), boton_ayuda(*panel),
                                boton_minimizar(*panel), boton_cerrar(*panel)};
        for (std::size_t i = 0; i < caso.nombres.size(); ++i) {
            EXPECT_EQ(nombre_accesible(controles[i]), caso.nombres[i]) << i;
        }
        EXPECT_EQ(nombre_accesible(boton_grabar(*panel)), caso.grabar);
        EXPECT_EQ(nombre_accesible(reloj_duracion(*panel)), caso.reloj);

        agregar_pip();
        campo_segundos(*panel)->setText("5");
        campo_segundos(*panel)->setFocus();
        QKeyEvent intro(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(campo_segundos(*panel), &intro);
        ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
        EXPECT_EQ(nombre_accesible(boton_grabar(*panel)), caso.grabando);
        ASSERT_TRUE(temporizador_grabacion(*panel));
        EXPECT_EQ(temporizador_grabacion(*panel)->interval(), 6000);
        disparar(timer_duracion(*panel));
        EXPECT_NE(nombre_accesible(reloj_duracion(*panel)).find("00:00:01"), std::string::npos);
        ASSERT_TRUE(parar(*panel));
        panel.reset();
        simulada::limpiar_registro();
    }
}

// The record button's texts fit inside it with the bold 14 px font of the panel-wide
// sheet: the icon, the 4 px that Qt's style puts between icon and text, and the text's own
// width, within the contents rect that the style sheet leaves inside border and padding.
TEST_F(Panel, TextosDelBotonCabenEnAmbosIdiomas) {
    for (const char* idioma_panel : {"es", "en"}) {
        SCOPED_TRACE(idioma_panel);
        auto panel = panel_en(idioma_panel);
        QPushButton* boton = boton_grabar(*panel);
        boton->ensurePolished();
        EXPECT_TRUE(boton->font().bold());
        EXPECT_EQ(boton->font().pixelSize(), 14);
        for (const char* clave :
             {"boton_grabar", "boton_grabando", "boton_iniciando", "boton_deteniendo"}) {
            const QString texto_boton = QString::fromStdString(idioma::obtener_texto(clave));
            ASSERT_FALSE(texto_boton.isEmpty()) << clave;
            boton->setText(texto_boton);
            QStyleOptionButton opcion;
            opcion.initFrom(boton);
            opcion.text = boton->text();
            opcion.icon = boton->icon();
            opcion.iconSize = boton->iconSize();
            const QRect contenido =
                boton->style()->subElementRect(QStyle::SE_PushButtonContents, &opcion, boton);
            const int necesario = boton->iconSize().width() + 4 +
                                  QFontMetrics(boton->font()).horizontalAdvance(texto_boton);
            EXPECT_LE(necesario, contenido.width())
                << texto_boton.toStdString() << " in " << boton->width() << " px";
            std::cout << texto_boton.toStdString() << ": " << necesario << " of "
                      << contenido.width() << " px\n";
        }
        // The texts of this language leave the panel's size and its row as they are.
        EXPECT_EQ(panel->size(), panel->minimumSize());
        EXPECT_TRUE(panel->rect().contains(en_panel(boton_cerrar(*panel), panel.get())));
    }
}

TEST_F(Panel, ColocacionTrasCienMilisegundos) {
    auto panel = crear_panel();
    panel->show();
    const auto colocar = pendientes(*panel, 100);
    ASSERT_EQ(colocar.size(), 1u);
    disparar(colocar[0]);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(660, 947));
}

// The icon follows the phase, and its refresh a second after the start asks OBS nothing.
TEST_F(Panel, IconoDeGrabacionTrasUnSegundo) {
    auto panel = crear_panel();
    const auto icono = pendientes(*panel, 1000);
    ASSERT_EQ(icono.size(), 1u);
    disparar(icono[0]);
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "rec_icon.png"));
    EXPECT_TRUE(peticiones().empty());

    // Started in OBS itself: its STARTED comes unasked, and the icon is the recording's.
    servidor->empujar(prueba::cambio_grabacion("STARTED", obs->ruta_grabacion));
    ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
    panel->actualizar_icono();
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "rec_icon_grabando.png"));
    EXPECT_TRUE(peticiones().empty());
}

// The program was ended during a recording and started again: OBS still records, and the new
// panel shows it, with the time OBS has recorded so far; one press stops it.
TEST_F(Panel, GrabacionQueYaCorreSeMuestraConSuTiempo) {
    {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        obs->grabando = true;
        obs->duracion_ms = 65400;
    }
    auto panel = crear_panel();
    EXPECT_EQ(panel->fase(), Fase::grabando);
    EXPECT_TRUE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabando");
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "rec_icon_grabando.png"));
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:01:05");
    ASSERT_TRUE(timer_duracion(*panel));
    panel->actualizar_reloj_duracion();
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:01:06");
    EXPECT_FALSE(temporizador_grabacion(*panel));

    ASSERT_TRUE(parar(*panel));
    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StopRecord"}));
    EXPECT_FALSE(obs_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    const auto salida = simulada::salida();
    ASSERT_GE(salida.size(), 2u);
    EXPECT_EQ(salida[0], "Grabación detenida por el usuario.");
    EXPECT_EQ(salida[1], guardada());
}

// The first question to OBS refused: its line goes to standard error, the panel stays idle.
TEST_F(Panel, FalloDeLaPrimeraPreguntaVaAErrorEstandar) {
    rechazar("GetRecordStatus", 207);
    simulada::limpiar_registro();
    auto panel = std::make_unique<PanelGrabacion>(PanelGrabacion::Escaneo::ninguno, std::nullopt,
                                                  punto());
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "tamborel.png"));
    ASSERT_EQ(simulada::errores().size(), 1u);
    EXPECT_EQ(simulada::errores()[0].rfind("Error en PanelGrabacion: GetRecordStatus: ", 0), 0u)
        << simulada::errores()[0];
    EXPECT_EQ(panel->fase(), Fase::inactiva);
}

// Set when the thread that first paused in the test's hook ends: its thread-local marker
// goes with it, before a join of that thread returns.
std::atomic<bool> hilo_terminado{false};
struct MarcaDeFin {
    ~MarcaDeFin() { hilo_terminado = true; }
};

// The panel's own scan thread: started as the last step of its construction, it runs passes
// with the panel's scanner (whose state is what the close reads), and it is stopped and waited
// for when the panel goes, so that it never reads a flag or a scanner that is gone. Its
// pauses are held by the test, so the thread is seen at one known place.
TEST_F(Panel, ElHiloDeEscaneoEsDelPanelYTerminaConEl) {
    const plataforma::Ventana pip = agregar_pip();
    const auto gui = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    int pausas = 0;
    bool abierta = false;
    hilo_terminado = false;
    simulada::al_dormir([&](std::chrono::milliseconds) {
        if (std::this_thread::get_id() == gui) return;
        thread_local MarcaDeFin marca;
        (void)marca;
        std::unique_lock<std::mutex> l(m);
        ++pausas;
        cv.notify_all();
        cv.wait(l, [&] { return abierta; });
    });
    auto panel = std::make_unique<PanelGrabacion>(PanelGrabacion::Escaneo::en_segundo_plano,
                                                  std::nullopt, punto());
    {
        std::unique_lock<std::mutex> l(m);
        // A guard against a hang, not a timing.
        ASSERT_TRUE(cv.wait_for(l, 60s, [&] { return pausas >= 1; }));
    }
    EXPECT_TRUE(panel->escaner_pip().cargada());
    const auto estado = panel->escaner_pip().leer_estado_pip();
    EXPECT_TRUE(estado.confirmado());
    EXPECT_EQ(estado.hwnd, pip);
    EXPECT_EQ(simulada::ventana(pip).rect.ancho(), 1440);
    {
        std::lock_guard<std::mutex> l(m);
        abierta = true;
        cv.notify_all();
    }
    // Returns only once the thread has ended: one left running would go on reading the
    // panel's flag and scanner after they are gone.
    panel.reset();
    EXPECT_TRUE(hilo_terminado);
    simulada::al_dormir(nullptr);
}

TEST_F(Panel, ConexionRechazadaDejaUnaVentanaVacia) {
    configuracion("es", "otra-clave");
    // The scan thread must not start: construction ends first.
    PanelGrabacion panel{PanelGrabacion::Escaneo::en_segundo_plano, std::nullopt, punto()};
    const auto salida = simulada::salida();
    ASSERT_FALSE(salida.empty());
    EXPECT_EQ(salida.back().rfind("Error al conectar con OBS desde ControlOBS: ", 0), 0u)
        << salida.back();
    EXPECT_FALSE(panel.conectado());
    EXPECT_FALSE(panel.esta_grabando());
    EXPECT_TRUE(panel.findChildren<QObject*>().isEmpty());  // no widgets, no timers
    EXPECT_FALSE(panel.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(panel.windowTitle().isEmpty());

    simulada::limpiar_registro();
    panel.toggle_grabacion();
    panel.detener_grabacion_por_tiempo();
    panel.actualizar_icono();
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" WebSocket no disponible. No se puede grabar."});
    EXPECT_EQ(peticiones(), std::vector<std::string>{});
    EXPECT_EQ(simulada::tiempo(), 0ms);
}

TEST_F(Panel, PuertoQueNoRespondeSaleDeLaConstruccion) {
    simulada::puertos_reales(false);
    simulada::puerto_cerrado("127.0.0.1", 4455);
    try {
        PanelGrabacion panel{PanelGrabacion::Escaneo::ninguno, std::nullopt, {"127.0.0.1", 4455}};
        FAIL() << "se esperaba std::runtime_error";
    } catch (const obs::ErrorCliente&) {
        FAIL() << "no es un error del cliente";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No se pudo conectar con OBS WebSocket");
    }
    EXPECT_EQ(simulada::salida().back(), "WebSocket de OBS no respondió a tiempo");
}

// ---- Dragging -----------------------------------------------------------------------------

void enviar(QWidget* w, QEvent::Type tipo, QPoint global, Qt::MouseButton boton,
            Qt::MouseButtons botones) {
    QMouseEvent e(tipo, QPointF(w->mapFromGlobal(global)), QPointF(global), boton, botones,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(Panel, ArrastreConElBotonIzquierdo) {
    auto panel = crear_panel();
    panel->show();
    panel->move(100, 200);
    const QPoint inicio(150, 230);
    enviar(panel.get(), QEvent::MouseButtonPress, inicio, Qt::LeftButton, Qt::LeftButton);
    enviar(panel.get(), QEvent::MouseMove, inicio + QPoint(40, -20), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(140, 180));

    // Left and right together: no move; then releasing ends the drag.
    enviar(panel.get(), QEvent::MouseMove, inicio + QPoint(90, 0), Qt::NoButton,
           Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(140, 180));
    enviar(panel.get(), QEvent::MouseButtonRelease, inicio, Qt::RightButton, Qt::LeftButton);
    enviar(panel.get(), QEvent::MouseMove, inicio + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(140, 180));

    // A right-button press starts nothing.
    enviar(panel.get(), QEvent::MouseButtonPress, inicio, Qt::RightButton, Qt::RightButton);
    enviar(panel.get(), QEvent::MouseMove, inicio + QPoint(5, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(140, 180));
}

TEST_F(Panel, ArrastreDesdeElBotonDeGrabarNoMueve) {
    auto panel = crear_panel();
    panel->show();
    panel->move(100, 200);
    const QPoint sobre_boton = boton_grabar(*panel)->mapToGlobal(QPoint(5, 5));
    enviar(boton_grabar(*panel), QEvent::MouseButtonPress, sobre_boton, Qt::LeftButton,
           Qt::LeftButton);
    enviar(panel.get(), QEvent::MouseMove, sobre_boton + QPoint(30, 30), Qt::NoButton,
           Qt::LeftButton);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(100, 200));
}

// ---- Recording control --------------------------------------------------------------------

struct CasoLimite {
    const char* nombre;
    const char* horas;
    const char* minutos;
    const char* segundos;
    std::optional<int> limite_ms;  // the limit timer's interval, when one runs
    // A limit that cannot be kept starts nothing: its line, the fields marked ("hms": hours,
    // minutes, seconds) and the note's text.
    const char* linea = nullptr;
    const char* marcados = "";
    const char* nota = "";
};

void PrintTo(const CasoLimite& caso, std::ostream* os) { *os << caso.nombre; }

constexpr const char* NUMEROS = " Ingresa valores numéricos válidos en hh, mm y ss.";
constexpr const char* GRANDE =
    " Límite demasiado grande (como mucho 596:31:22): no se inicia la grabación.";
constexpr const char* NOTA_GRANDE = "El límite es demasiado grande: como mucho 596:31:22.";

class LimitePrueba : public entorno_panel::PanelPrueba,
                     public ::testing::WithParamInterface<CasoLimite> {};

TEST_P(LimitePrueba, CamposTemporizadoresYLineas) {
    const CasoLimite& caso = GetParam();
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    campo_horas(*panel)->setText(caso.horas);
    campo_minutos(*panel)->setText(caso.minutos);
    campo_segundos(*panel)->setText(caso.segundos);
    simulada::limpiar_registro();

    panel->toggle_grabacion();
    QLineEdit* campos[] = {campo_horas(*panel), campo_minutos(*panel), campo_segundos(*panel)};

    if (caso.linea) {
        EXPECT_TRUE(peticiones().empty());  // nothing is asked of OBS
        EXPECT_EQ(simulada::salida(), std::vector<std::string>{caso.linea});
        EXPECT_EQ(panel->fase(), Fase::inactiva);
        EXPECT_FALSE(panel->esta_grabando());
        EXPECT_FALSE(obs_grabando());
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
        EXPECT_FALSE(temporizador_grabacion(*panel) || timer_visual(*panel) ||
                     timer_duracion(*panel));
        EXPECT_EQ(texto_nota(*panel), caso.nota);
        const std::string marcas = "hms";
        for (int i = 0; i < 3; ++i) {
            const bool marcado = std::string(caso.marcados).find(marcas[i]) != std::string::npos;
            EXPECT_EQ(campos[i]->property("campoMal").toBool(), marcado) << marcas[i];
            EXPECT_EQ(campos[i]->toolTip().toStdString(), marcado ? caso.nota : "") << marcas[i];
        }
        EXPECT_EQ(pendientes(*panel, 1000).size(), 1u);  // only the construction's refresh
    } else {
        ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
        EXPECT_EQ(peticiones(), (std::vector<std::string>{"StartRecord"}));
        EXPECT_TRUE(panel->esta_grabando());
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabando");
        // After the presence check's lines, the start's, and nothing after it.
        const auto salida = simulada::salida();
        ASSERT_FALSE(salida.empty());
        EXPECT_EQ(salida.back(), "Grabación iniciada manualmente desde el panel (PiP confirmado).");
        for (QLineEdit* campo : campos) EXPECT_FALSE(campo->property("campoMal").toBool());
        if (caso.limite_ms) {
            ASSERT_TRUE(temporizador_grabacion(*panel));
            EXPECT_TRUE(temporizador_grabacion(*panel)->isSingleShot());
            EXPECT_EQ(temporizador_grabacion(*panel)->interval(), *caso.limite_ms);
            // A coarse timer may fire 5% early, cutting a long recording short.
            EXPECT_EQ(temporizador_grabacion(*panel)->timerType(), Qt::PreciseTimer);
            ASSERT_TRUE(timer_visual(*panel));
            EXPECT_EQ(timer_visual(*panel)->interval(), 1000);
            EXPECT_EQ(panel->segundos_que_quedan(), *caso.limite_ms / 1000 - 1);
        } else {
            EXPECT_FALSE(temporizador_grabacion(*panel));
            EXPECT_FALSE(timer_visual(*panel));
        }
        ASSERT_TRUE(timer_duracion(*panel));
        EXPECT_TRUE(timer_duracion(*panel)->isActive());
        EXPECT_FALSE(timer_duracion(*panel)->isSingleShot());
        EXPECT_EQ(timer_duracion(*panel)->interval(), 1000);
        // The icon refresh follows a start, besides the construction's.
        EXPECT_EQ(pendientes(*panel, 1000).size(), 2u);
    }
    // The fields keep what was typed until the first tick.
    EXPECT_EQ(texto(campo_horas(*panel)), caso.horas);
    EXPECT_EQ(texto(campo_minutos(*panel)), caso.minutos);
    EXPECT_EQ(texto(campo_segundos(*panel)), caso.segundos);
}

INSTANTIATE_TEST_SUITE_P(
    Entradas, LimitePrueba,
    ::testing::Values(
        CasoLimite{"hora_y_media", "1", "30", "", 5401000},
        CasoLimite{"noventa_minutos", "0", "90", "", 5401000},
        CasoLimite{"vacios", "", "", "", std::nullopt},
        CasoLimite{"ceros", "0", "0", "0", std::nullopt},
        CasoLimite{"negativo", "", "", "-5", std::nullopt, NUMEROS, "s",
                   "Sin números negativos en ss: escribe 0 o más."},
        CasoLimite{"negativo_bajo_un_total_positivo", "-1", "", "5", std::nullopt, NUMEROS, "h",
                   "Sin números negativos en hh: escribe 0 o más."},
        CasoLimite{"menos_cero_es_cero", "-0", "-00", "", std::nullopt},
        CasoLimite{"letras_ganan_a_negativo", "-1", "x", "", std::nullopt, NUMEROS, "m",
                   "Escribe solo números enteros en mm."},
        CasoLimite{"negativo_gana_a_grande", "99999999999999999999", "-2", "", std::nullopt,
                   NUMEROS, "m", "Sin números negativos en mm: escribe 0 o más."},
        CasoLimite{"espacios_y_signo", " +0", "", " 7 ", 8000},
        CasoLimite{"letras", "", "ab", "", std::nullopt, NUMEROS, "m",
                   "Escribe solo números enteros en mm."},
        CasoLimite{"signo_solo", "-", "", "", std::nullopt, NUMEROS, "h",
                   "Escribe solo números enteros en hh."},
        CasoLimite{"espacio_entre_cifras", "", "1 0", "", std::nullopt, NUMEROS, "m",
                   "Escribe solo números enteros en mm."},
        CasoLimite{"decimal", "", "", "1.5", std::nullopt, NUMEROS, "s",
                   "Escribe solo números enteros en ss."},
        CasoLimite{"dos_campos_con_letras", "x", "", "y", std::nullopt, NUMEROS, "hs",
                   "Escribe solo números enteros en hh, ss."},
        CasoLimite{"mayor_que_cabe", "596", "31", "22", 2147483000},
        CasoLimite{"no_cabe_en_qtimer", "596", "31", "23", std::nullopt, GRANDE, "hms",
                   NOTA_GRANDE},
        CasoLimite{"no_cabe_en_qtimer_sin_horas", "", "35791", "23", std::nullopt, GRANDE, "ms",
                   NOTA_GRANDE},
        CasoLimite{"no_cabe_en_64_bits", "", "", "99999999999999999999", std::nullopt, GRANDE,
                   "s", NOTA_GRANDE},
        CasoLimite{"total_desborda", "9223372036854775807", "", "", std::nullopt, GRANDE, "h",
                   NOTA_GRANDE},
        CasoLimite{"negativo_que_no_cabe", "-9223372036854775809", "", "", std::nullopt,
                   NUMEROS, "h", "Sin números negativos en hh: escribe 0 o más."},
        CasoLimite{"letras_ganan_a_grande", "99999999999999999999", "x", "", std::nullopt,
                   NUMEROS, "m", "Escribe solo números enteros en mm."}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// A field marked wrong is marked until a start reads the three fields right; the note says
// why in the panel's language, and the valid limit then records with its countdown.
TEST_F(Panel, CampoMalMarcadoEnAmbosIdiomasYUnLimiteValidoGraba) {
    struct Caso {
        const char* idioma;
        const char* minutos;
        const char* nota;
    };
    for (const auto& caso :
         {Caso{"es", "1a", "Escribe solo números enteros en mm."},
          Caso{"en", "1a", "Type whole numbers only in mm."},
          Caso{"es", "-3", "Sin números negativos en mm: escribe 0 o más."},
          Caso{"en", "-3", "No negative numbers in mm: type 0 or more."}}) {
        SCOPED_TRACE(std::string(caso.idioma) + " " + caso.minutos);
        auto panel = panel_en(caso.idioma);
        agregar_pip();
        campo_minutos(*panel)->setText(caso.minutos);
        panel->toggle_grabacion();
        EXPECT_EQ(texto_nota(*panel), caso.nota);
        EXPECT_TRUE(campo_minutos(*panel)->property("campoMal").toBool());
        EXPECT_FALSE(obs_grabando());

        campo_minutos(*panel)->setText("");
        campo_segundos(*panel)->setText("5");
        ASSERT_TRUE(grabar(*panel));
        EXPECT_FALSE(campo_minutos(*panel)->property("campoMal").toBool());
        EXPECT_TRUE(campo_minutos(*panel)->toolTip().isEmpty());
        EXPECT_EQ(texto_nota(*panel), "");
        ASSERT_TRUE(temporizador_grabacion(*panel));
        EXPECT_EQ(temporizador_grabacion(*panel)->interval(), 6000);
        panel->actualizar_campo_temporizador();
        EXPECT_EQ(texto(campo_segundos(*panel)), "04");
        ASSERT_TRUE(parar(*panel));
        panel.reset();
        simulada::limpiar_registro();
    }
}

TEST_F(Panel, SinPipMuestraElAvisoYNoGraba) {
    auto panel = crear_panel();
    std::string titulo, mensaje, hoja;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    QPoint posicion;
    QSize tamano;
    bool estilo_del_panel = true;
    QTimer::singleShot(0, [&] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(caja);
        titulo = caja->windowTitle().toStdString();
        mensaje = caja->text().toStdString();
        icono = caja->icon();
        // The system's look: no style sheet reaches it, the panel's least of all.
        estilo_del_panel = caja->style()->inherits("QStyleSheetStyle") ||
                           caja->findChild<QPushButton*>()->style()->inherits("QStyleSheetStyle");
        posicion = caja->pos();
        tamano = caja->frameGeometry().size();
        if (const char* destino = std::getenv("TAMBOREL_CAPTURA_SIN_PIP")) {
            EXPECT_TRUE(caja->grab().save(destino)) << destino;
        }
        caja->done(0);
    });
    panel->toggle_grabacion();
    EXPECT_EQ(titulo, "PiP no detectado");
    EXPECT_EQ(mensaje,
              "Abra el vídeo en «Imagen en imagen» en Chrome, Edge, Chromium, Brave, Vivaldi, "
              "Opera o Firefox antes de grabar.\n\n"
              "No se ha detectado ninguna ventana PiP activa.");
    EXPECT_EQ(icono, QMessageBox::Warning);
    EXPECT_FALSE(estilo_del_panel);
    EXPECT_EQ(posicion, entorno_panel::centro_del_aviso(tamano, 1920, 1080));
    EXPECT_TRUE(peticiones().empty());
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(pendientes(*panel, 1000).size(), 1u);  // only the construction's refresh
    EXPECT_EQ(simulada::salida().back(), " Resultado final pip_activo=False");
}

// Two browsers each show a PiP window: the record button's tip names the one the scanner
// confirmed, whose capture OBS records, as it is when the user looks; the start says it too.
TEST_F(Panel, ElTipDelBotonNombraLaVentanaPipQueSeGraba) {
    auto panel = crear_panel();
    QPushButton* b = boton_grabar(*panel);
    auto tip = [&] {
        QHelpEvent evento(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(b, &evento);
        return b->toolTip().toStdString();
    };
    EXPECT_EQ(tip(), "Iniciar/detener grabación");
    simulada::agregar_ventana({.pid = 4343,
                               .ejecutable = "firefox.exe",
                               .clase = "MozillaDialogClass",
                               .titulo = "Picture-in-Picture",
                               .rect = {100, 100, 740, 460},
                               .encima = true});
    agregar_pip();
    ASSERT_TRUE(panel->escaner_pip().convertir_todas_las_ventanas());
    EXPECT_EQ(tip(), "Iniciar/detener grabación\nSe graba: Picture-in-Picture (firefox.exe)");
    if (const char* destino = std::getenv("TAMBOREL_CAPTURA_TIP")) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible()) {
                EXPECT_TRUE(w->grab().save(destino)) << destino;
            }
        }
    }
    simulada::limpiar_registro();
    panel->toggle_grabacion();
    ASSERT_TRUE(panel->esta_grabando());
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    const auto lineas = simulada::salida();
    EXPECT_NE(std::find(lineas.begin(), lineas.end(),
                        " Ventana PiP grabada: Picture-in-Picture (firefox.exe)"),
              lineas.end())
        << testing::PrintToString(lineas);
}

// On a Wayland desktop the warning says what keeps the PiP window out of sight (a browser on
// native Wayland) and how to run it through XWayland, in the user's language; elsewhere it
// says nothing of Wayland.
TEST_F(Panel, SinPipEnWaylandElAvisoPideXWayland) {
    struct Caso {
        const char* idioma;
        bool wayland;
    };
    for (const auto& caso :
         {Caso{"es", true}, Caso{"en", true}, Caso{"es", false}, Caso{"en", false}}) {
        SCOPED_TRACE(std::string(caso.idioma) + (caso.wayland ? " wayland" : " x11"));
        configuracion(caso.idioma, entorno_panel::CLAVE);
        simulada::variable_entorno("WAYLAND_DISPLAY", caso.wayland
                                                          ? std::optional<std::string>("wayland-0")
                                                          : std::nullopt);
        auto panel = crear_panel();
        std::string mensaje;
        QTimer::singleShot(0, [&] {
            auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(caja);
            mensaje = caja->text().toStdString();
            caja->done(0);
        });
        panel->toggle_grabacion();
        const char* sin_pip = caso.idioma == std::string("es")
                                  ? "No se ha detectado ninguna ventana PiP activa."
                                  : "No active PiP window detected.";
        EXPECT_NE(mensaje.find(sin_pip), std::string::npos) << mensaje;
        for (const char* de_wayland : {"XWayland", "--ozone-platform=x11"}) {
            EXPECT_EQ(mensaje.find(de_wayland) != std::string::npos, caso.wayland) << mensaje;
        }
        EXPECT_FALSE(panel->esta_grabando());
    }
}

TEST_F(Panel, CuentaAtrasYReloj) {
    auto panel = crear_panel();
    agregar_pip();
    campo_segundos(*panel)->setText("10");
    ASSERT_TRUE(grabar(*panel));
    ASSERT_TRUE(timer_visual(*panel));
    const auto campos = [&] {
        return texto(campo_horas(*panel)) + "|" + texto(campo_minutos(*panel)) + "|" +
               texto(campo_segundos(*panel));
    };
    panel->actualizar_campo_temporizador();
    EXPECT_EQ(campos(), "00|00|09");
    for (int i = 0; i < 8; ++i) panel->actualizar_campo_temporizador();
    EXPECT_EQ(campos(), "00|00|01");
    panel->actualizar_campo_temporizador();
    EXPECT_EQ(campos(), "||");
    EXPECT_FALSE(timer_visual(*panel));
    ASSERT_TRUE(temporizador_grabacion(*panel));  // the limit still pending: fires at 11 s
    EXPECT_TRUE(temporizador_grabacion(*panel)->isActive());

    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:00");  // until the first tick
    panel->actualizar_reloj_duracion();
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:01");
    while (reloj_duracion(*panel)->text() != "01:02:02") panel->actualizar_reloj_duracion();
    panel->actualizar_reloj_duracion();
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "01:02:03");
    // Hours are not capped, on the clock ...
    for (int tick = 3723; tick < 360000; ++tick) panel->actualizar_reloj_duracion();
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "100:00:00");

    // ... nor in the countdown of a limit typed with more than 99 hours.
    obs_graba(false);
    auto largo = crear_panel();
    campo_horas(*largo)->setText("101");
    campo_minutos(*largo)->setText("02");
    campo_segundos(*largo)->setText("04");
    ASSERT_TRUE(grabar(*largo));
    ASSERT_TRUE(largo->esta_grabando());
    largo->actualizar_campo_temporizador();
    EXPECT_EQ(texto(campo_horas(*largo)) + "|" + texto(campo_minutos(*largo)) + "|" +
                  texto(campo_segundos(*largo)),
              "101|02|03");
}

TEST_F(Panel, ParadaPorTiempoEnSuOrden) {
    auto panel = crear_panel();
    const auto pip = agregar_pip();
    campo_segundos(*panel)->setText("3");
    ASSERT_TRUE(grabar(*panel));
    panel->actualizar_reloj_duracion();
    for (int i = 0; i < 3; ++i) panel->actualizar_campo_temporizador();
    for (QTimer* t : pendientes(*panel, 1000)) t->stop();
    simulada::limpiar_registro();
    {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        eventos.clear();
    }
    // At the sweep's close request: everything before it has happened, the refresh not yet.
    struct AlCerrar {
        int pitidos = -1;
        bool grabando = true;
        std::string boton;
        bool reloj = true;
        std::size_t refrescos = 99;
    } visto;
    simulada::al_cerrar([&](plataforma::Ventana) {
        visto = {simulada::pitidos(), panel->esta_grabando(),
                 boton_grabar(*panel)->text().toStdString(), timer_duracion(*panel) != nullptr,
                 pendientes(*panel, 1000).size()};
    });

    disparar(temporizador_grabacion(*panel));
    // The button is busy until OBS confirms the stop; then the file, the beep and the sweep.
    EXPECT_EQ(panel->fase(), Fase::deteniendo_limite);
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Parando…");
    EXPECT_FALSE(boton_grabar(*panel)->isEnabled());
    EXPECT_EQ(simulada::pitidos(), 0);
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    EXPECT_TRUE(boton_grabar(*panel)->isEnabled());

    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StopRecord"}));
    {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        EXPECT_EQ(eventos[0].lineas_antes, 0u);  // StopRecord before any line
    }
    const auto salida = simulada::salida();
    ASSERT_GE(salida.size(), 4u);
    EXPECT_EQ(salida[0], " Grabación detenida automáticamente por tiempo.");
    EXPECT_EQ(salida[1], guardada());
    EXPECT_EQ(salida[2].rfind(" Buscando ventanas Chrome/Edge menores que 1920x1080", 0), 0u);
    EXPECT_EQ(salida[3], " Cerrando ventana PiP detectada (400x225)");
    EXPECT_EQ(simulada::cierres(), std::vector<plataforma::Ventana>{pip});
    EXPECT_EQ(visto.pitidos, 1);
    EXPECT_FALSE(visto.grabando);
    EXPECT_EQ(visto.boton, "Grabar");
    EXPECT_FALSE(visto.reloj);
    EXPECT_EQ(visto.refrescos, 0u);
    EXPECT_EQ(pendientes(*panel, 1000).size(), 1u);
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:01");  // keeps its value
    EXPECT_FALSE(obs_grabando());
}

TEST_F(Panel, ParadaPorTiempoConPitidoFallido) {
    auto panel = crear_panel();
    agregar_pip();
    campo_segundos(*panel)->setText("1");
    ASSERT_TRUE(grabar(*panel));
    simulada::pitido_falla();
    simulada::limpiar_registro();
    panel->detener_grabacion_por_tiempo();
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    const auto salida = simulada::salida();
    ASSERT_GE(salida.size(), 4u);
    EXPECT_EQ(salida[0], " Grabación detenida automáticamente por tiempo.");
    EXPECT_EQ(salida[1], guardada());
    EXPECT_EQ(salida[2].rfind(" Error al reproducir sonido: ", 0), 0u) << salida[2];
    EXPECT_EQ(salida[3].rfind(" Buscando ventanas Chrome/Edge", 0), 0u);
}

// OBS stopped before the limit without a word the panel heard: OBS refuses the limit's stop
// (nothing records), and the panel shows what OBS did.
TEST_F(Panel, ParadaPorTiempoSinGrabacionMuestraLaParadaDeObs) {
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    campo_segundos(*panel)->setText("5");
    ASSERT_TRUE(grabar(*panel));
    obs_graba(false);  // stopped in OBS itself
    simulada::limpiar_registro();
    {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        eventos.clear();
    }
    panel->detener_grabacion_por_tiempo();
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    EXPECT_EQ(peticiones(), std::vector<std::string>{"StopRecord"});
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" OBS detuvo la grabación por su cuenta."});
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_FALSE(timer_duracion(*panel) || temporizador_grabacion(*panel));
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(texto_nota(*panel), "OBS detuvo la grabación por su cuenta: no dijo por qué.");
    EXPECT_EQ(simulada::pitidos(), 0);
}

TEST_F(Panel, ParadaDelUsuarioDuranteLaCuentaAtras) {
    auto panel = crear_panel();
    const auto pip = agregar_pip();
    campo_minutos(*panel)->setText("2");
    ASSERT_TRUE(grabar(*panel));
    panel->actualizar_campo_temporizador();
    panel->actualizar_reloj_duracion();
    const QPointer<QTimer> limite = temporizador_grabacion(*panel);
    simulada::limpiar_registro();

    panel->toggle_grabacion();
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Parando…");
    EXPECT_TRUE(simulada::cierres().empty());  // the sweep waits for OBS's word
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));

    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StartRecord", "StopRecord"}));
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_FALSE(temporizador_grabacion(*panel) || timer_visual(*panel) || timer_duracion(*panel));
    EXPECT_TRUE(!limite || !limite->isActive());
    for (QLineEdit* c : {campo_horas(*panel), campo_minutos(*panel), campo_segundos(*panel)}) {
        EXPECT_TRUE(c->text().isEmpty());
    }
    const auto salida = simulada::salida();
    ASSERT_GE(salida.size(), 3u);
    EXPECT_EQ(salida[0], "Grabación detenida por el usuario.");
    EXPECT_EQ(salida[1], guardada());
    EXPECT_EQ(simulada::cierres(), std::vector<plataforma::Ventana>{pip});
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:01");
    auto refresco = pendientes(*panel, 1000);
    ASSERT_FALSE(refresco.empty());
    disparar(refresco.back());
    EXPECT_TRUE(misma_imagen(boton_grabar(*panel)->icon(), "rec_icon.png"));
}

TEST_F(Panel, BotonDetieneUnaGrabacionAjenaYEntradaRechazadaNoInicia) {
    obs_graba(true);  // started in OBS, not by the panel
    auto panel = crear_panel();
    ASSERT_TRUE(parar(*panel));
    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StopRecord"}));
    EXPECT_EQ(simulada::salida().front(), "Grabación detenida por el usuario.");

    agregar_pip();
    campo_minutos(*panel)->setText("abc");
    panel->toggle_grabacion();  // rejects the entry and starts nothing
    EXPECT_FALSE(obs_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(simulada::salida().back(), NUMEROS);
}

// OBS stopped on its own and the panel did not hear it: the press on "Grabando" does what the
// button says, or nothing. OBS refuses the stop (nothing records), so it starts nothing; it
// shows OBS's stop, timers stopped; the next press starts afresh.
TEST_F(Panel, PulsarTrasUnaParadaDeObsNoOidaMuestraLaParadaYNoInicia) {
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    campo_segundos(*panel)->setText("30");
    ASSERT_TRUE(grabar(*panel));
    const QPointer<QTimer> limite = temporizador_grabacion(*panel);
    const QPointer<QTimer> cuenta = timer_visual(*panel);
    const QPointer<QTimer> reloj = timer_duracion(*panel);
    obs_graba(false);
    campo_segundos(*panel)->setText("");
    simulada::limpiar_registro();
    panel->toggle_grabacion();
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    EXPECT_FALSE(obs_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    for (const auto& t : {limite, cuenta, reloj}) EXPECT_TRUE(!t || !t->isActive());
    EXPECT_EQ(texto_nota(*panel), "OBS detuvo la grabación por su cuenta: no dijo por qué.");
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" OBS detuvo la grabación por su cuenta."});

    ASSERT_TRUE(grabar(*panel));
    EXPECT_TRUE(obs_grabando());
    EXPECT_FALSE(temporizador_grabacion(*panel));
    ASSERT_TRUE(timer_duracion(*panel));
    EXPECT_NE(timer_duracion(*panel), reloj.data());
}

TEST_F(Panel, PeticionFallidaTerminaElManejador) {
    // A refused stop leaves the recording that OBS goes on with, shown as it is.
    struct Caso {
        const char* rechazada;
        bool obs_graba;
        std::vector<std::string> enviadas;
        const char* boton;
    };
    // Refused, OBS is asked how it stands, and the panel shows that.
    for (const auto& caso :
         {Caso{"StartRecord", false, {"StartRecord", "GetRecordStatus"}, "Grabar"},
          Caso{"StopRecord", true, {"StopRecord", "GetRecordStatus"}, "Grabando"}}) {
        obs_graba(caso.obs_graba);
        auto panel = crear_panel();
        agregar_pip();
        rechazar(caso.rechazada, 500);
        campo_segundos(*panel)->setText("9");
        panel->toggle_grabacion();
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        EXPECT_EQ(peticiones(), caso.enviadas) << caso.rechazada;
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), caso.boton) << caso.rechazada;
        EXPECT_EQ(panel->esta_grabando(), caso.obs_graba);
        EXPECT_EQ(timer_duracion(*panel) != nullptr, caso.obs_graba);
        EXPECT_EQ(texto(campo_segundos(*panel)), "9");
        EXPECT_TRUE(simulada::cierres().empty());
        ASSERT_EQ(simulada::errores().size(), 1u) << caso.rechazada;
        EXPECT_EQ(simulada::errores()[0].rfind("Error en toggle_grabacion: ", 0), 0u);
        EXPECT_EQ(pendientes(*panel, 1000).size(), 1u);
        std::lock_guard<std::mutex> guarda(*cerrojo);
        obs->rechazos.clear();
    }
}

// OBS quits or crashes while the panel is open, and the user starts it again: the press while
// it is away fails at once like a failed request; once it is back (the panel's connection
// finds it by itself and asks how it stands) the next press records.
TEST_F(Panel, ObsQueSeVaYVuelveGrabaEnLaSiguientePulsacion) {
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    servidor.reset();
    // The panel has heard that its connection is gone (what it heard is taken in).
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return !panel->conexion_abierta(); }));
    panel->atender_obs();
    boton_grabar(*panel)->click();
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    ASSERT_EQ(simulada::errores().size(), 1u);
    EXPECT_EQ(simulada::errores()[0].rfind("Error en toggle_grabacion: ", 0), 0u);
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(texto_nota(*panel), "OBS no responde. Ábrelo y vuelve a intentarlo.");

    abrir_obs();  // where it was
    simulada::limpiar_registro();
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return peticiones().size() == 1; }));
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    boton_grabar(*panel)->click();
    ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
    EXPECT_EQ(peticiones(), (std::vector<std::string>{"GetRecordStatus", "StartRecord"}));
    EXPECT_TRUE(obs_grabando());
    EXPECT_TRUE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabando");
    EXPECT_TRUE(simulada::errores().empty());
    EXPECT_EQ(servidor->identificaciones().size(), 1u);
}

// An OBS that takes the request and never answers holds nothing: the click returns with its
// request still unanswered and the button busy, the panel repaints meanwhile, and when the
// request's 3 s are over the failure is written and the note says OBS does not answer; the
// start stays in flight (OBS may take it late) until the phase's deadline asks OBS how it
// stands, and then the next click is served.
TEST_F(Panel, ObsQueNoContestaNoCongelaElPanel) {
    struct Pintadas : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            n += e->type() == QEvent::Paint;
            return false;
        }
    };
    auto panel = crear_panel();
    agregar_pip();
    panel->show();
    QCoreApplication::processEvents();
    callar(true);
    boton_grabar(*panel)->click();
    EXPECT_TRUE(panel->esperando_a_obs());  // returned before OBS's answer
    EXPECT_EQ(panel->fase(), Fase::iniciando);
    EXPECT_FALSE(boton_grabar(*panel)->isEnabled());

    Pintadas pintadas;
    boton_grabar(*panel)->installEventFilter(&pintadas);
    boton_grabar(*panel)->update();
    QCoreApplication::processEvents();
    EXPECT_GT(pintadas.n, 0);

    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    EXPECT_EQ(simulada::errores(),
              std::vector<std::string>{"Error en toggle_grabacion: StartRecord: sin respuesta "
                                       "de obs-websocket en 3000 ms"});
    EXPECT_EQ(panel->fase(), Fase::iniciando);
    EXPECT_FALSE(boton_grabar(*panel)->isEnabled());
    EXPECT_EQ(texto_nota(*panel), "OBS no contesta: se espera su respuesta.");

    // OBS answers again: at the deadline it says it never started.
    callar(false);
    disparar(panel->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA));
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_EQ(texto_nota(*panel), "OBS no pudo grabar: no confirmó el inicio a tiempo.");

    simulada::limpiar_registro();
    boton_grabar(*panel)->click();
    ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
    EXPECT_TRUE(obs_grabando());
    EXPECT_TRUE(panel->esta_grabando());
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabando");
    EXPECT_TRUE(simulada::errores().empty());
}

// ---- What OBS says of its recording --------------------------------------------------------

// One toggle at a time: from the press until OBS confirms, the button is busy and the phase
// takes no press; a burst of presses is one press, however long OBS takes to confirm. The
// first press after OBS's confirmation is a stop of its own, and a burst of those is one stop.
TEST_F(Panel, UnaPulsacionALaVezYUnaRafagaEsUnaSola) {
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    eventos_en_lugar["StartRecord"] = {};  // OBS has not confirmed yet
    panel->toggle_grabacion();
    EXPECT_EQ(panel->fase(), Fase::iniciando);
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Iniciando…");
    EXPECT_FALSE(boton_grabar(*panel)->isEnabled());
    EXPECT_TRUE(panel->esta_grabando());  // the scanner keeps to the recording from the press
    EXPECT_FALSE(timer_duracion(*panel));  // the clock counts what OBS records
    for (int i = 0; i < 5; ++i) panel->toggle_grabacion();
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StartRecord"}));

    // A burst of clicks with the mouse, taken in between as the event loop takes them, while
    // OBS has not confirmed the start: only the first one counts.
    obs_graba(false);
    auto otro = crear_panel();
    otro->show();
    QPushButton* boton = boton_grabar(*otro);
    const auto rafaga = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const QPoint centro = boton->mapToGlobal(boton->rect().center());
            enviar(boton, QEvent::MouseButtonPress, centro, Qt::LeftButton, Qt::LeftButton);
            enviar(boton, QEvent::MouseButtonRelease, centro, Qt::LeftButton, Qt::NoButton);
            otro->atender_obs();
        }
    };
    rafaga(10);
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*otro));
    EXPECT_EQ(otro->fase(), Fase::iniciando);
    rafaga(10);
    // OBS's word, which the panel asks for at its wait's end.
    eventos_en_lugar.clear();
    disparar(otro->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA));
    ASSERT_TRUE(esperar_fase(*otro, Fase::grabando));
    EXPECT_EQ(peticiones(), (std::vector<std::string>{"StartRecord", "GetRecordStatus"}));
    const auto salida = simulada::salida();
    EXPECT_EQ(std::count(salida.begin(), salida.end(),
                         "Grabación iniciada manualmente desde el panel (PiP confirmado)."),
              1);
    // Confirmed: the next press stops, once, whatever presses follow it.
    rafaga(10);
    ASSERT_TRUE(esperar_fase(*otro, Fase::inactiva));
    rafaga(0);
    const auto enviadas = peticiones();
    EXPECT_EQ(std::count(enviadas.begin(), enviadas.end(), "StopRecord"), 1);
    EXPECT_EQ(std::count(enviadas.begin(), enviadas.end(), "StartRecord"), 1);
}

// The fault cases that real OBS will not make on demand.
TEST_F(Panel, InicioQueObsNoConfirma) {
    struct Caso {
        const char* nombre;
        bool obs_graba;  // what GetRecordStatus says once the wait is over
        Fase fase;
        const char* boton;
        const char* nota;
        const char* linea;
    };
    for (const auto& caso : {
             Caso{"no_graba", false, Fase::inactiva, "Grabar",
                  "OBS no pudo grabar: no confirmó el inicio a tiempo.",
                  " OBS no inició la grabación: sin confirmación de OBS"},
             // Its events lost, but OBS records: the recording shows, with OBS's time.
             Caso{"graba_sin_decirlo", true, Fase::grabando, "Grabando", "", nullptr},
         }) {
        SCOPED_TRACE(caso.nombre);
        auto panel = crear_panel();
        panel->show();
        agregar_pip();
        eventos_en_lugar["StartRecord"] = {};
        panel->toggle_grabacion();
        ASSERT_EQ(panel->fase(), Fase::iniciando);
        QTimer* espera = panel->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA);
        ASSERT_TRUE(espera);
        EXPECT_TRUE(espera->isActive());
        EXPECT_EQ(espera->interval(), maquina_grabacion::vista(Fase::iniciando).plazo_ms);
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        obs_graba(caso.obs_graba);
        simulada::limpiar_registro();
        disparar(espera);
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        EXPECT_EQ(panel->fase(), caso.fase);
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), caso.boton);
        EXPECT_TRUE(boton_grabar(*panel)->isEnabled());
        EXPECT_EQ(panel->esta_grabando(), caso.obs_graba);
        EXPECT_EQ(timer_duracion(*panel) != nullptr, caso.obs_graba);
        EXPECT_EQ(texto_nota(*panel), caso.nota);
        if (caso.linea) {
            EXPECT_EQ(simulada::salida(), std::vector<std::string>{caso.linea});
        } else {
            EXPECT_TRUE(simulada::salida().empty());
        }
        eventos_en_lugar.clear();
        obs_graba(false);
    }
}

// OBS's reason, where its log gives one, in the user's words: OBS 29 checks its recording
// folder before it starts and then sends no event at all, only its log line and its box.
// An earlier line of the log, before the press, is no reason for this start.
TEST_F(Panel, ElMotivoDeObsSeLeeDeSuRegistro) {
    struct Caso {
        const char* nombre;
        const char* linea_obs;
        const char* nota;
        const char* linea;
    };
    for (const auto& caso : {
             Caso{"carpeta", "10:15:03.123: Recording stopped because of bad output path",
                  "OBS no pudo grabar: la carpeta de grabación de OBS no existe.",
                  " OBS no inició la grabación: Recording stopped because of bad output path"},
             Caso{"disco", "10:15:03.123: Recording stopped because of low disk space",
                  "OBS no pudo grabar: no queda espacio en el disco.",
                  " OBS no inició la grabación: Recording stopped because of low disk space"},
             Caso{"otro", "10:15:03.123: Recording stopped because of a cosmic ray",
                  "OBS no pudo grabar: «Recording stopped because of a cosmic ray»",
                  " OBS no inició la grabación: Recording stopped because of a cosmic ray"},
         }) {
        SCOPED_TRACE(caso.nombre);
        const fs::path registros = carpeta / hechos::CARPETA_OBS / "logs";
        fs::create_directories(registros);
        const fs::path registro = registros / "2026-12-21 10-14-58.txt";
        // A line of an earlier failure, before the press, is not this one's reason.
        std::ofstream(registro) << "10:14:59.000: Recording stopped because of low disk space\n";
        auto panel = crear_panel();
        panel->show();
        agregar_pip();
        eventos_en_lugar["StartRecord"] = {};
        panel->toggle_grabacion();
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        std::ofstream(registro, std::ios::app) << "10:15:03.100: ---------------------\n"
                                               << caso.linea_obs << "\n";
        obs_graba(false);  // it never started
        simulada::limpiar_registro();
        // Said as soon as the log has it, without waiting for the start's time-out.
        panel->atender_obs();
        EXPECT_EQ(panel->fase(), Fase::inactiva);
        EXPECT_FALSE(panel->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA)->isActive());
        EXPECT_EQ(texto_nota(*panel), caso.nota);
        EXPECT_EQ(simulada::salida(), std::vector<std::string>{caso.linea});
        eventos_en_lugar.clear();
        fs::remove_all(registros);
    }
}

// OBS stops the recording by itself (a disk that fills, a failure: STOPPED alone) or its user
// presses Stop in OBS (STOPPING, then STOPPED): the panel goes back to "Grabar", clock stopped,
// and the note says which and names the file OBS did write.
class ObsDetiene : public entorno_panel::PanelPrueba,
                   public ::testing::WithParamInterface<bool> {};

TEST_P(ObsDetiene, PorSuCuentaODesdeSuBoton) {
    const bool deteniendo = GetParam();  // OBS says STOPPING first: its own Stop button
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    const std::string ruta = obs->ruta_grabacion;
    std::ofstream(ruta) << "matroska";
    eventos_en_lugar["StartRecord"] = {prueba::cambio_grabacion("STARTING", ruta),
                                       prueba::cambio_grabacion("STARTED", ruta)};
    if (deteniendo) {
        eventos_en_lugar["StartRecord"].push_back(prueba::cambio_grabacion("STOPPING", ruta, 50ms));
    }
    eventos_en_lugar["StartRecord"].push_back(
        prueba::cambio_grabacion("STOPPED", ruta, deteniendo ? 0ms : 50ms));
    panel->toggle_grabacion();
    ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabar");
    EXPECT_FALSE(panel->esta_grabando());
    EXPECT_FALSE(timer_duracion(*panel));
    EXPECT_EQ(texto_nota(*panel), std::string(deteniendo ? "La grabación se detuvo desde OBS.\n"
                                                         : "OBS detuvo la grabación por su "
                                                           "cuenta: no dijo por qué.\n") +
                                      "Guardado: grabacion.mkv · clic para abrir la carpeta");
    const auto salida = simulada::salida();
    ASSERT_GE(salida.size(), 2u);
    EXPECT_EQ(salida[salida.size() - 2], deteniendo ? " La grabación se detuvo desde OBS."
                                                    : " OBS detuvo la grabación por su cuenta.");
    EXPECT_EQ(salida.back(), guardada());
    EXPECT_TRUE(simulada::cierres().empty());  // the PiP window stays for the next recording
}

INSTANTIATE_TEST_SUITE_P(Paradas, ObsDetiene, ::testing::Bool(), [](const auto& caso) {
    return std::string(caso.param ? "desde_su_boton" : "por_su_cuenta");
});

// A Matroska file whose last frame is at `ms`: what a disk that filled leaves of a recording.
std::string mkv_hasta(std::uint16_t ms) {
    const auto tam = [](std::size_t n) { return std::string(1, static_cast<char>(0x80 | n)); };
    const std::string bloque = std::string("\xA3") + tam(5) + "\x81" +
                               static_cast<char>(ms >> 8) + static_cast<char>(ms & 0xFF) +
                               "\x80" + "x";
    const std::string cluster_contenido = std::string("\xE7") + tam(1) + '\0' + bloque;
    const std::string cluster = std::string("\x1F\x43\xB6\x75") + tam(cluster_contenido.size()) +
                                cluster_contenido;
    return std::string("\x1A\x45\xDF\xA3") + tam(0) + "\x18\x53\x80\x67" +
           "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + cluster;
}

// OBS stops because the disk filled, or the file holds less than the clock counted: the note
// says the file is incomplete and how much it holds, not "Saved"; a whole file is saved.
TEST_F(Panel, UnArchivoMasCortoQueLoGrabadoSeDiceIncompleto) {
    struct Caso {
        const char* nombre;
        const char* idioma;
        bool disco;
        int segundos;  // what the clock counted
        std::uint16_t ms;  // what the file holds
        const char* nota;
    };
    for (const Caso& caso :
         {Caso{"disco_lleno", "es", true, 4, 900,
               "OBS detuvo la grabación por su cuenta: no queda espacio en el disco.\n"
               "Incompleto: grabacion.mkv solo guarda 0,9 s · clic para abrir la carpeta"},
          Caso{"disco_lleno_en_ingles", "en", true, 4, 900,
               "OBS stopped the recording by itself: the disk is full.\n"
               "Incomplete: grabacion.mkv holds only 0.9 s · click to open the folder"},
          Caso{"mas_corto", "es", false, 8, 3000,
               "OBS detuvo la grabación por su cuenta: no dijo por qué.\n"
               "Incompleto: grabacion.mkv solo guarda 3,0 s · clic para abrir la carpeta"},
          Caso{"entero", "es", false, 4, 3900,
               "OBS detuvo la grabación por su cuenta: no dijo por qué.\n"
               "Guardado: grabacion.mkv · clic para abrir la carpeta"}}) {
        SCOPED_TRACE(caso.nombre);
        auto panel = panel_en(caso.idioma);
        agregar_pip();
        const std::string ruta = obs->ruta_grabacion;
        std::ofstream(ruta, std::ios::binary) << mkv_hasta(caso.ms);
        const fs::path registros = carpeta / hechos::CARPETA_OBS / "logs";
        fs::create_directories(registros);
        std::ofstream(registros / "2026-12-21 10-14-58.txt") << "10:14:58.000: ---\n";
        ASSERT_TRUE(grabar(*panel));
        for (int i = 0; i < caso.segundos; ++i) panel->actualizar_reloj_duracion();
        if (caso.disco) {
            std::ofstream(registros / "2026-12-21 10-14-58.txt", std::ios::app)
                << "10:15:03.100: Recording stopped because of low disk space\n";
        }
        obs_graba(false);
        servidor->empujar(prueba::cambio_grabacion("STOPPED", ruta));
        ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
        EXPECT_EQ(texto_nota(*panel), caso.nota);
        panel.reset();
        fs::remove_all(registros);
        simulada::limpiar_registro();
    }
}

// The connection goes while OBS records (OBS killed, crashed): the panel says so at once, with
// the time it had counted and the file OBS named; a press while OBS is away starts nothing.
TEST_F(Panel, ConexionPerdidaDuranteLaGrabacion) {
    for (const char* idioma_panel : {"es", "en"}) {
        SCOPED_TRACE(idioma_panel);
        auto panel = panel_en(idioma_panel);
        agregar_pip();
        ASSERT_TRUE(grabar(*panel));
        for (int i = 0; i < 4; ++i) panel->actualizar_reloj_duracion();
        simulada::limpiar_registro();
        servidor.reset();  // OBS is gone
        ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
        EXPECT_FALSE(panel->esta_grabando());
        EXPECT_FALSE(timer_duracion(*panel));
        EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:04");
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(),
                  std::string(idioma_panel) == "es" ? "Grabar" : "Record");
        EXPECT_EQ(texto_nota(*panel),
                  std::string(idioma_panel) == "es"
                      ? "OBS se detuvo: la grabación pudo terminar en 00:00:04 (grabacion.mkv)."
                      : "OBS stopped: the recording may have ended at 00:00:04 (grabacion.mkv).");
        EXPECT_EQ(simulada::salida(),
                  std::vector<std::string>{
                      " Se perdió la conexión con OBS durante la grabación (00:00:04): " +
                      obs->ruta_grabacion});
        panel->toggle_grabacion();
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        EXPECT_EQ(panel->fase(), Fase::inactiva);
        panel.reset();
        obs_graba(false);
        abrir_obs();
    }
}

// OBS pauses the recording (its own button, another client): the clock, the countdown and the
// limit wait and the panel says so; on resume they go on. OBS splits the recording into a new
// file: the line names it, and the saved note names the last one.
TEST_F(Panel, PausaYArchivoNuevoDeObs) {
    auto panel = panel_en("es");
    agregar_pip();
    campo_segundos(*panel)->setText("30");
    ASSERT_TRUE(grabar(*panel));
    panel->actualizar_reloj_duracion();
    simulada::limpiar_registro();

    servidor->empujar(prueba::cambio_grabacion("PAUSED", ""));
    ASSERT_TRUE(esperar_fase(*panel, Fase::pausada));
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "En pausa");
    EXPECT_TRUE(boton_grabar(*panel)->isEnabled());
    EXPECT_TRUE(panel->esta_grabando());
    for (QTimer* t : {timer_duracion(*panel), timer_visual(*panel), temporizador_grabacion(*panel)}) {
        ASSERT_TRUE(t);
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    }
    EXPECT_EQ(texto_nota(*panel), "OBS pausó la grabación: el reloj y el límite esperan.");
    // The limit's own timer cannot fire while paused; a stray call of it does nothing either.
    panel->detener_grabacion_por_tiempo();
    EXPECT_EQ(panel->fase(), Fase::pausada);

    servidor->empujar(prueba::cambio_grabacion("RESUMED", ""));
    ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
    for (QTimer* t : {timer_duracion(*panel), timer_visual(*panel), temporizador_grabacion(*panel)}) {
        EXPECT_TRUE(t->isActive()) << t->objectName().toStdString();
    }
    EXPECT_LE(temporizador_grabacion(*panel)->remainingTime(), 31000);
    EXPECT_EQ(texto_nota(*panel), "");
    EXPECT_EQ(reloj_duracion(*panel)->text().toStdString(), "00:00:01");  // kept its count

    const std::string segundo = (carpeta / "grabacion-2.mkv").string();
    servidor->empujar({.tipo = "RecordFileChanged", .datos = {{"newOutputPath", segundo}}});
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return simulada::salida().size() == 3; }));
    EXPECT_EQ(simulada::salida(), (std::vector<std::string>{" OBS pausó la grabación.",
                                                            " OBS reanudó la grabación.",
                                                            " OBS sigue la grabación en " + segundo}));
    {
        std::lock_guard<std::mutex> guarda(*cerrojo);
        obs->ruta_grabacion = segundo;  // where OBS writes now, and what it names at its stop
    }
    ASSERT_TRUE(parar(*panel));
    EXPECT_EQ(simulada::salida().back().rfind(" Cerrando ventana PiP", 0), 0u);
    EXPECT_NE(std::find(simulada::salida().begin(), simulada::salida().end(),
                        " Grabación guardada en " + segundo),
              simulada::salida().end());
    EXPECT_EQ(texto_nota(*panel), "Guardado: grabacion-2.mkv · clic para abrir la carpeta");
}

// The idle panel is not deaf: OBS quits and starts again, the panel's connection finds it by
// itself, and a recording started from OBS's own button shows without any press; one press
// stops it.
TEST_F(Panel, ObsQueVuelveSeOyeSinPulsar) {
    auto panel = crear_panel();
    panel->show();
    agregar_pip();
    servidor.reset();
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return !panel->conexion_abierta(); }));
    abrir_obs();
    ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return peticiones().size() == 1; }));
    ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
    EXPECT_EQ(peticiones(), std::vector<std::string>{"GetRecordStatus"});  // how OBS stands
    simulada::limpiar_registro();
    obs_graba(true);
    servidor->empujar(prueba::cambio_grabacion("STARTING", ""));
    servidor->empujar(prueba::cambio_grabacion("STARTED", obs->ruta_grabacion));
    ASSERT_TRUE(esperar_fase(*panel, Fase::grabando));
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{" OBS ya estaba grabando (00:00:00)."});
    EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Grabando");
    ASSERT_TRUE(timer_duracion(*panel));
    EXPECT_FALSE(temporizador_grabacion(*panel));  // no limit for OBS's own recording
    ASSERT_TRUE(parar(*panel));
    const auto enviadas = peticiones();
    EXPECT_EQ(std::count(enviadas.begin(), enviadas.end(), "StopRecord"), 1);
    EXPECT_FALSE(obs_grabando());
}

// OBS hangs during a recording (stopped, busy) and the user stops or closes: the button is
// busy at once, nothing waits, and once the request's time is over the note says OBS does
// not answer; the close still ends at its deadline.
TEST_F(Panel, ObsColgadoAlPararYAlCerrar) {
    for (const bool cerrar : {false, true}) {
        SCOPED_TRACE(cerrar ? "cerrar" : "parar");
        auto panel = panel_en("es");
        agregar_pip();
        ASSERT_TRUE(grabar(*panel));
        callar(true);
        if (cerrar) {
            EXPECT_FALSE(panel->close());
        } else {
            boton_grabar(*panel)->click();
        }
        EXPECT_FALSE(boton_grabar(*panel)->isEnabled());
        EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Parando…");
        EXPECT_FALSE(timer_duracion(*panel));  // the clock counts no time OBS may not record
        ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
        EXPECT_EQ(texto_nota(*panel), "OBS no contesta: se espera su respuesta.");
        EXPECT_TRUE(panel->isVisible());
        if (cerrar) {
            disparar(panel->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA));
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(simulada::salida().back(), " OBS no terminó de detener la grabación a tiempo.");
        }
        callar(false);
        panel.reset();
        obs_graba(false);
    }
}

// The PiP window of a recording closes: the panel says so at once, the recording goes on; a
// new one that the scanner confirms takes the note away.
TEST_F(Panel, PipQueSeCierraDuranteLaGrabacion) {
    auto panel = crear_panel();
    panel->show();
    const plataforma::Ventana pip = agregar_pip();
    auto& escaner = panel->escaner_pip();
    escaner.pip_detectado = true;
    escaner.pip_hwnd = pip;
    ASSERT_TRUE(grabar(*panel));
    panel->atender_obs();
    EXPECT_EQ(texto_nota(*panel), "");
    simulada::limpiar_registro();

    simulada::quitar_ventana(pip);
    panel->atender_obs();
    EXPECT_EQ(texto_nota(*panel),
              "La ventana PiP se cerró: la grabación sigue, sin la imagen del vídeo.");
    EXPECT_EQ(panel->fase(), Fase::grabando);
    EXPECT_TRUE(obs_grabando());
    panel->atender_obs();  // said once
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" La ventana PiP se cerró durante la grabación."});

    const plataforma::Ventana nueva = agregar_pip();
    escaner.pip_hwnd = nueva;  // as the scanner's next pass confirms it
    panel->atender_obs();
    EXPECT_EQ(texto_nota(*panel), "");
    EXPECT_EQ(simulada::salida().back(), " Nueva ventana PiP capturada durante la grabación.");
    escaner.pip_detectado = false;
    escaner.pip_hwnd = 0;
}

// ---- Closing and help ---------------------------------------------------------------------

// Closing is a phase: during a recording the close asks OBS to stop and the window stays,
// busy, until OBS's STOPPED (or the phase's deadline), then the closing sweep and the window
// goes. Nothing waits: the close returns at once in every case.
TEST_F(Panel, Cierre) {
    enum class Pip { ninguno, abierto, ya_cerrado };
    struct Caso {
        const char* nombre;
        bool obs_graba;
        bool obs_se_fue;
        Pip pip;
        // OBS's events after StopRecord instead of the scripted ones (none: it never says
        // STOPPED, and the deadline closes).
        std::optional<std::vector<prueba::EventoFalso>> eventos_parada;
        std::vector<std::string> enviadas;
        std::vector<std::string> lineas;  // prefixes of the lines, in order
    };
    const std::string CIERRE_PIP = " Cerrando ventana PiP porque se cerró el programa...";
    const std::string ruta = obs->ruta_grabacion;
    for (const auto& caso : {
             Caso{"grabando", true, false, Pip::abierto, std::nullopt, {"StopRecord"},
                  {guardada(), CIERRE_PIP}},
             // OBS answers StopRecord before its output has stopped: the close waits for it.
             Caso{"obs_tarda_en_parar", true, false, Pip::abierto,
                  std::vector<prueba::EventoFalso>{prueba::cambio_grabacion("STOPPING", ""),
                                                   prueba::cambio_grabacion("STOPPED", ruta, 200ms)},
                  {"StopRecord"},
                  {guardada(), CIERRE_PIP}},
             Caso{"obs_no_para", true, false, Pip::abierto, std::vector<prueba::EventoFalso>{},
                  {"StopRecord"},
                  {guardada(), " OBS no terminó de detener la grabación a tiempo.", CIERRE_PIP}},
             Caso{"sin_grabar", false, false, Pip::ninguno, std::nullopt, {}, {}},
             Caso{"pip_ya_cerrado", false, false, Pip::ya_cerrado, std::nullopt, {}, {}},
             // OBS itself has gone during the recording: the panel has said so, and the close
             // asks nothing.
             Caso{"obs_se_fue", true, true, Pip::abierto, std::nullopt, {}, {CIERRE_PIP}},
         }) {
        SCOPED_TRACE(caso.nombre);
        obs_graba(caso.obs_graba);
        if (caso.eventos_parada) eventos_en_lugar["StopRecord"] = *caso.eventos_parada;
        auto panel = crear_panel();
        ASSERT_EQ(panel->fase(), caso.obs_graba ? Fase::grabando : Fase::inactiva);
        auto& escaner = panel->escaner_pip();
        escaner.cargar();  // as the scan thread would have, before it confirmed a window
        plataforma::Ventana pip = 0;
        if (caso.pip != Pip::ninguno) {
            pip = agregar_pip();
            escaner.pip_detectado = true;
            escaner.pip_hwnd = pip;
            if (caso.pip == Pip::ya_cerrado) simulada::quitar_ventana(pip);
        }
        if (caso.obs_se_fue) {
            servidor.reset();
            ASSERT_TRUE(esperar_fase(*panel, Fase::inactiva));
        }
        simulada::limpiar_registro();
        {
            std::lock_guard<std::mutex> guarda(*cerrojo);
            eventos.clear();
        }
        const auto antes = simulada::tiempo();
        panel->show();
        const bool cerrada = panel->close();
        const bool espera = caso.obs_graba && !caso.obs_se_fue;
        EXPECT_EQ(cerrada, !espera);
        if (espera) {
            // Still there, busy, until OBS's word.
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(panel->fase(), Fase::cerrando);
            EXPECT_EQ(boton_grabar(*panel)->text().toStdString(), "Parando…");
            EXPECT_FALSE(boton_grabar(*panel)->isEnabled());
            EXPECT_TRUE(simulada::cierres().empty());
            if (caso.eventos_parada && caso.eventos_parada->empty()) {
                ASSERT_TRUE(entorno_panel::esperar_respuestas(*panel));
                EXPECT_TRUE(panel->isVisible());
                disparar(panel->findChild<QTimer*>(PanelGrabacion::TIMER_ESPERA));
            }
            ASSERT_TRUE(entorno_panel::esperar_que(*panel, [&] { return !panel->isVisible(); }));
        }
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(peticiones(), caso.enviadas);
        EXPECT_EQ(simulada::tiempo() - antes, 0ms);  // nothing slept
        const auto salida = simulada::salida();
        ASSERT_EQ(salida.size(), caso.lineas.size()) << testing::PrintToString(salida);
        for (std::size_t i = 0; i < salida.size(); ++i) {
            EXPECT_EQ(salida[i].rfind(caso.lineas[i], 0), 0u) << salida[i];
        }
        EXPECT_EQ(simulada::cierres(), caso.pip == Pip::abierto
                                           ? std::vector<plataforma::Ventana>{pip}
                                           : std::vector<plataforma::Ventana>{});
        EXPECT_EQ(obs_grabando(), caso.obs_se_fue);
        panel.reset();  // its scanner's client goes with it
        simulada::quitar_ventana(pip);
        eventos_en_lugar.clear();
        if (!servidor) abrir_obs();
    }
}

// A close request that the system refuses is said, after the closing line; the close goes on.
TEST_F(Panel, CierreDelPipRechazadoLoDice) {
    obs_graba(false);
    auto panel = crear_panel();
    auto& escaner = panel->escaner_pip();
    escaner.cargar();
    const plataforma::Ventana pip = agregar_pip();
    escaner.pip_detectado = true;
    escaner.pip_hwnd = pip;
    simulada::cerrar_falla(pip);
    simulada::limpiar_registro();
    panel->show();
    EXPECT_TRUE(panel->close());
    EXPECT_EQ(
        simulada::salida(),
        (std::vector<std::string>{" Cerrando ventana PiP porque se cerró el programa...",
                                  " No se pudo cerrar PiP: la petición de cierre a la ventana " +
                                      std::to_string(pip) + " falló"}));
    panel.reset();
    simulada::quitar_ventana(pip);
}

TEST_F(Panel, CierreDeLaVentanaVaciaCargaElEscanerQueFalla) {
    configuracion("es", "otra-clave");
    PanelGrabacion panel{PanelGrabacion::Escaneo::ninguno, std::nullopt, punto()};
    simulada::limpiar_registro();
    panel.show();
    EXPECT_TRUE(panel.close());
    EXPECT_TRUE(peticiones().empty());  // no record-status request without a client
    const auto salida = simulada::salida();
    ASSERT_EQ(salida.size(), 1u);
    EXPECT_EQ(salida[0].rfind(" No se pudo cerrar PiP: ", 0), 0u) << salida[0];
}

TEST_F(Panel, Ayuda) {
    struct Caso {
        const char* idioma;
        const char* existe;  // the document that exists, or nullptr
        const char* documento;
        bool abierto;
    };
    for (const auto& caso : {Caso{"es", "ayuda_es.pdf", "ayuda_es.pdf", true},
                             Caso{"en", "ayuda_en.pdf", "ayuda_en.pdf", true},
                             Caso{"fr", "ayuda_en.pdf", "ayuda_en.pdf", true},
                             Caso{"es", nullptr, "ayuda_es.pdf", false}}) {
        SCOPED_TRACE(caso.idioma);
        auto panel = crear_panel();
        configuracion(caso.idioma, entorno_panel::CLAVE);
        // A program folder where only the documents the case names exist.
        simulada::ruta_ejecutable((carpeta / "tamborel").string());
        const std::string ruta = recursos::obtener_ruta_recurso(caso.documento);
        if (caso.existe) simulada::agregar_archivo(recursos::obtener_ruta_recurso(caso.existe));
        simulada::limpiar_registro();
        boton_ayuda(*panel)->click();
        if (caso.abierto) {
            EXPECT_EQ(simulada::documentos_abiertos().back(), ruta);
            EXPECT_EQ(simulada::salida(),
                      std::vector<std::string>{std::string("Ayuda abierta correctamente: ") +
                                               caso.documento});
        } else {
            EXPECT_TRUE(simulada::documentos_abiertos().empty());
            EXPECT_EQ(simulada::salida(),
                      std::vector<std::string>{std::string(" No se encontró ") + caso.documento +
                                               " en: " + ruta});
        }
        simulada::reiniciar();
        simulada::datos_aplicacion(carpeta.string());
        simulada::ruta_ejecutable(entorno_panel::programa_junto_a_recursos());
        simulada::puertos_reales(true);
        configuracion("es", entorno_panel::CLAVE);
    }
}

}  // namespace

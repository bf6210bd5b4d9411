// The panel on a real X display (Xvfb + openbox, Qt's xcb platform) against real OBS Studio
// from the bed and a real Chromium PiP window: its screenshot, the refused start without a PiP
// window, a 3-second limit that stops by itself and says where the file went (its line and
// the note above the panel), and closing the panel while it records.
#include <gtest/gtest.h>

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

#include "config/idioma.h"
#include "obs/cliente_websocket.h"
#include "panel/aviso_guardado.h"
#include "panel/panel_grabacion.h"
#include "plataforma/plataforma.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/comun/chromium_pip.h"

namespace {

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

QApplication& aplicacion() {
    static int argc = 1;
    static char nombre[] = "prueba_panel_real";
    static char* argv[] = {nombre, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Lets the event loop run (real time: this is the real desktop) until `condicion` holds.
bool esperar_con_eventos(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) return condicion();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool cerca(QColor a, QColor b, int tolerancia = 12) {
    return std::abs(a.red() - b.red()) <= tolerancia &&
           std::abs(a.green() - b.green()) <= tolerancia &&
           std::abs(a.blue() - b.blue()) <= tolerancia;
}

class PanelReal : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY";
        const char* clave = std::getenv("BANCO_OBS_CLAVE");
        if (!clave) GTEST_SKIP() << "sin OBS del banco";
        prueba::escribir_ajustes(carpeta_ / "config", prueba::ajustes_con_clave(clave));
        setenv("XDG_CONFIG_HOME", (carpeta_ / "config").c_str(), 1);
        idioma::descargar_unidad();  // its settings path was the last test's
        aplicacion();
        obs::OpcionesCliente opciones;
        opciones.password = clave;
        obs_ = std::make_unique<obs::ClienteWebSocket>(opciones);
        if (grabando()) obs_->peticion("StopRecord");
    }

    void TearDown() override {
        if (obs_ && grabando()) obs_->peticion("StopRecord");
        obs_.reset();
        chromium_.reset();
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
    const auto inicio = std::chrono::steady_clock::now();
    panel->toggle_grabacion();
    ASSERT_TRUE(panel->esta_grabando());
    ASSERT_TRUE(esperar_con_eventos([&] { return !panel->esta_grabando(); }, 15s))
        << "la grabación no se detuvo sola";
    const auto parada = std::chrono::steady_clock::now() - inicio;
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
    // OBS answers StopRecord before its output has really stopped: its own count, read until
    // it reports the output inactive.
    long long duracion = 0;
    EXPECT_TRUE(esperar_con_eventos(
        [&] {
            const json estado = obs_->peticion("GetRecordStatus");
            duracion = std::max(duracion, estado.value("outputDuration", 0LL));
            return !estado.value("outputActive", false);
        },
        10s));
    std::cout << "parada tras "
              << std::chrono::duration_cast<std::chrono::milliseconds>(parada).count()
              << " ms; duración según OBS " << duracion << " ms" << std::endl;
    // The limit timer fires at total + 1 seconds (a coarse Qt timer: within 5%).
    EXPECT_GE(parada, 3700ms);
    EXPECT_LE(parada, 5500ms);
    EXPECT_GE(duracion, 2000);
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
    EXPECT_TRUE(panel->close());
    EXPECT_TRUE(esperar_con_eventos([&] { return !grabando(); }, 10s));
    EXPECT_TRUE(esperar_con_eventos([&] { return !plataforma::es_ventana(estado.hwnd); }, 10s))
        << "la ventana confirmada sigue abierta";
}

}  // namespace

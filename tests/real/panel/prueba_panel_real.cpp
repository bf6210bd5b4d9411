// The panel on a real X display (Xvfb + openbox, Qt's xcb platform) against real OBS Studio
// from the bed and a real Chromium PiP window: its screenshot, the refused start without a PiP
// window, a 3-second limit that stops by itself, and closing the panel while it records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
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

TEST_F(PanelReal, LimiteDeTresSegundosSeDetieneSolo) {
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    auto panel = panel_visible();
    ASSERT_TRUE(panel->conectado());
    campo_segundos(*panel)->setText("3");
    const auto inicio = std::chrono::steady_clock::now();
    panel->toggle_grabacion();
    ASSERT_TRUE(panel->esta_grabando());
    ASSERT_TRUE(esperar_con_eventos([&] { return !panel->esta_grabando(); }, 15s))
        << "la grabación no se detuvo sola";
    const auto parada = std::chrono::steady_clock::now() - inicio;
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
    EXPECT_TRUE(esperar_con_eventos([&] { return !plataforma::es_ventana(pip); }, 10s))
        << "la ventana PiP sigue abierta";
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

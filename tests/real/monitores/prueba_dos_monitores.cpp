// Two monitors on a real X server (Xvfb split by RandR, openbox), the primary one away from
// (0, 0) on both axes: the seam and Qt's xcb platform both take that monitor for the screen,
// a window resized by the scanner lands three quarters of it large, centred on it and 40 px
// below its top edge, and the panel sits at its bottom centre; the panel's screenshot is cut
// from the X server's own pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "obs/cliente_websocket.h"
#include "panel/panel_grabacion.h"
#include "pip/conversor_pip.h"
#include "plataforma/plataforma.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/real/comun/escritorio_qt.h"
#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

using panel_grabacion::PanelGrabacion;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using obs::json;

QApplication& aplicacion() { return escritorio_qt::aplicacion("prueba_dos_monitores"); }
using escritorio_qt::cerca;
using escritorio_qt::esperar_con_eventos;

class DosMonitores : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY";
        const char* principal = std::getenv("PANTALLA_PRINCIPAL");
        if (!principal) GTEST_SKIP() << "sin el escritorio de dos monitores";
        const char* clave = std::getenv("BANCO_OBS_CLAVE");
        if (!clave) GTEST_SKIP() << "sin OBS del banco";
        int x = 0, y = 0, ancho = 0, alto = 0;
        std::istringstream(principal) >> x >> y >> ancho >> alto;
        monitor_ = QRect(x, y, ancho, alto);
        ASSERT_NE(monitor_.topLeft(), QPoint(0, 0)) << "the primary monitor must lie away";

        char plantilla[] = "/tmp/tamborel-monitores.XXXXXX";
        carpeta_ = mkdtemp(plantilla);
        fs::create_directories(carpeta_ / "config" / "TamborelCore");
        std::ofstream(carpeta_ / "config" / "TamborelCore" / "configuracion_tamborel.json")
            << json{{"idioma_sistema", "es"}, {"contraseña_tamborel", clave}}.dump();
        setenv("XDG_CONFIG_HOME", (carpeta_ / "config").c_str(), 1);
        // As in the program, the settings path is set first.
        prueba::iniciar_como_el_programa();
        aplicacion();
    }

    void TearDown() override {
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
    }

    QRect monitor_;
    fs::path carpeta_;
};

TEST_F(DosMonitores, ElObjetivoYElPanelEnElMonitorPrincipal) {
    // Both readings of the primary screen: the seam's (RandR) and Qt's.
    const plataforma::Rectangulo area = plataforma::rectangulo_pantalla();
    EXPECT_EQ(QRect(area.izquierda, area.arriba, area.ancho(), area.alto()), monitor_);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), monitor_);
    ASSERT_GT(QGuiApplication::primaryScreen()->virtualGeometry().width(), monitor_.width());

    // A window on the other monitor, resized by the scanner.
    apoyo::Suplente ventana(
        {"--titulo", "Picture in picture", "--tam", "400x225", "--pos", "100,100", "--encima"});
    const conversor_pip::Conversion r = conversor_pip::maximizar_pip(ventana.ventana());
    const auto objetivo = conversor_pip::calcular_pip_maximo(monitor_.width(), monitor_.height());
    const QRect esperado(monitor_.x() + (monitor_.width() - objetivo.ancho) / 2, monitor_.y() + 40,
                         objetivo.ancho, objetivo.alto);
    plataforma::Rectangulo marco;
    const bool llego = apoyo::esperar_que(
        [&] {
            marco = plataforma::rectangulo_ventana(ventana.ventana());
            return QRect(marco.izquierda, marco.arriba, marco.ancho(), marco.alto()) == esperado;
        },
        5s);
    EXPECT_TRUE(llego) << "frame at (" << marco.izquierda << ", " << marco.arriba << ") "
                       << marco.ancho() << "x" << marco.alto();
    EXPECT_EQ(r.sw, monitor_.width());
    EXPECT_EQ(r.sh, monitor_.height());

    // The panel at the bottom centre of the primary monitor.
    auto panel = std::make_unique<PanelGrabacion>(PanelGrabacion::Escaneo::ninguno);
    ASSERT_TRUE(panel->conectado());
    panel->show();
    const QRect lugar(monitor_.x() + (monitor_.width() - 600) / 2, monitor_.bottom() + 1 - 48 - 85,
                      600, 85);
    EXPECT_TRUE(esperar_con_eventos([&] { return panel->frameGeometry() == lugar; }, 3s))
        << "panel at (" << panel->frameGeometry().x() << ", " << panel->frameGeometry().y() << ")";
    esperar_con_eventos([] { return false; }, 1200ms);  // the icon refresh, then paint

    // The X server's own pixels: the root window, cut to the panel's frame.
    const QImage escritorio = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect marco_panel = panel->frameGeometry();
    const QPoint origen = QGuiApplication::primaryScreen()->geometry().topLeft();
    // grabWindow(0) gives the primary screen's own area on some Qt versions and the whole root
    // on others: cut accordingly.
    const QPoint desde = escritorio.size() == monitor_.size() ? marco_panel.topLeft() - origen
                                                              : marco_panel.topLeft();
    const QImage imagen = escritorio.copy(QRect(desde, marco_panel.size()));
    if (const char* destino = std::getenv("TAMBOREL_CAPTURA_DOS_MONITORES")) {
        EXPECT_TRUE(imagen.save(destino)) << destino;
        // And the whole desktop beside it, to see which monitor the panel is on.
        const fs::path todo = fs::path(destino).replace_extension(".escritorio.png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()
                        ->grabWindow(0, -origen.x(), -origen.y(), -1, -1)
                        .save(QString::fromStdString(todo.string())))
            << todo;
    }
    std::cout << "captura de la pantalla principal: " << escritorio.width() << "x"
              << escritorio.height() << std::endl;
    int grises = 0;
    for (int x = 0; x < imagen.width(); ++x) {
        grises += cerca(imagen.pixelColor(x, imagen.height() / 2), QColor("#cccccc"));
    }
    EXPECT_GT(grises, 100);
}

}  // namespace

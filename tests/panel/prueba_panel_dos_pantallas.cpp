// The panel with two screens, the primary one away from (0, 0): a second monitor at its left
// puts it at x 1920, and a taller one beside it at y 56. A test program of its own, because
// the offscreen platform fixes its screens when the application starts.
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "tests/panel/entorno_panel.h"

namespace {

using entorno_panel::PantallaQt;

const PantallaQt PRINCIPAL{1920, 56, 1280, 1024};
const PantallaQt IZQUIERDA{0, 0, 1920, 1080};

class DosPantallas : public entorno_panel::PanelPrueba {
  protected:
    DosPantallas() : PanelPrueba(std::vector<PantallaQt>{PRINCIPAL, IZQUIERDA}) {}
    void SetUp() override {
        PanelPrueba::SetUp();
        simulada::pantalla(PRINCIPAL.ancho, PRINCIPAL.alto, PRINCIPAL.x, PRINCIPAL.y);
    }
};

TEST_F(DosPantallas, PanelYAvisoEnLaPantallaPrincipalConSuOrigen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(1920, 56, 1280, 1024));
    auto panel = crear_panel();
    panel->show();
    const auto colocar = entorno_panel::pendientes(*panel, 100);
    ASSERT_EQ(colocar.size(), 1u);
    entorno_panel::disparar(colocar[0]);
    // (1280 - 600) / 2 from the screen's left edge, 48 px above its bottom edge.
    EXPECT_EQ(panel->frameGeometry(), QRect(1920 + 340, 56 + 891, 600, 85));

    const auto aviso = entorno_panel::aviso_mostrado(*panel);
    EXPECT_EQ(aviso.posicion, entorno_panel::centro_del_aviso(aviso.tamano, 1280, 1024) +
                                  QPoint(PRINCIPAL.x, PRINCIPAL.y));
}

}  // namespace

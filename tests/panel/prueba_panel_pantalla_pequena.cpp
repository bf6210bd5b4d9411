// The panel on a 1366x768 primary screen: a test program of its own, because the offscreen
// platform fixes its screen when the application starts.
#include <QMessageBox>

#include "tests/panel/entorno_panel.h"

namespace {

class PantallaPequena : public entorno_panel::PanelPrueba {
  protected:
    PantallaPequena() : PanelPrueba(1366, 768) {}
};

TEST_F(PantallaPequena, ColocacionYAvisoCentrado) {
    auto panel = crear_panel();
    panel->show();
    const auto colocar = entorno_panel::pendientes(*panel, 100);
    ASSERT_EQ(colocar.size(), 1u);
    entorno_panel::disparar(colocar[0]);
    EXPECT_EQ(panel->frameGeometry().topLeft(), QPoint(383, 635));

    // The warning box is centred on the screen by its real size, not over the panel.
    const auto aviso = entorno_panel::aviso_mostrado(*panel);
    EXPECT_EQ(aviso.posicion, entorno_panel::centro_del_aviso(aviso.tamano, 1366, 768));
    EXPECT_NE(aviso.posicion, QPoint());
}

}  // namespace

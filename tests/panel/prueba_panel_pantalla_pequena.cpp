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

    // The warning box is centred on the screen by its size hint, not over the panel.
    const QPoint esperada = entorno_panel::centro_del_aviso(panel.get(), 1366, 768);
    const QPoint posicion = entorno_panel::posicion_del_aviso(*panel);
    EXPECT_EQ(posicion, esperada);
    EXPECT_NE(posicion, QPoint());
}

}  // namespace

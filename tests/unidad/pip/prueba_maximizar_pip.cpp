// The three-quarter target on the primary screen, origin included: centred on that screen and
// 40 px below its top edge, wherever the screen lies on the desktop (a second monitor to its
// left or above moves it away from (0, 0)); the size test uses that screen's size.
#include <gtest/gtest.h>

#include <tuple>

#include "pip/conversor_pip.h"
#include "plataforma/simulada/simulada.h"

namespace {

using plataforma::Rectangulo;

TEST(MaximizarPip, EnLaPantallaPrincipalDondeEste) {
    const struct {
        const char* nombre;
        Rectangulo pantalla;
        Rectangulo esperado;
    } tabla[] = {
        {"sola_en_el_origen", {0, 0, 1920, 1080}, {240, 40, 1680, 850}},
        {"a_la_derecha_y_mas_abajo", {1920, 56, 3200, 1080}, {2080, 96, 3040, 864}},
        {"debajo_de_otra", {0, 1080, 1366, 1848}, {171, 1120, 1195, 1696}},
        {"a_la_izquierda_del_origen", {-1366, 0, 0, 768}, {-1195, 40, -171, 616}},
    };
    for (const auto& f : tabla) {
        SCOPED_TRACE(f.nombre);
        simulada::reiniciar();
        simulada::pantalla(f.pantalla.ancho(), f.pantalla.alto(), f.pantalla.izquierda,
                           f.pantalla.arriba);
        simulada::DatosVentana d;
        d.pid = 7201;
        d.ejecutable = "chrome.exe";
        d.titulo = "Imagen en imagen";
        d.rect = {f.pantalla.izquierda + 10, f.pantalla.arriba + 10, f.pantalla.izquierda + 410,
                  f.pantalla.arriba + 235};
        const auto v = simulada::agregar_ventana(d);

        const conversor_pip::Conversion r = conversor_pip::maximizar_pip(v);

        const Rectangulo real = simulada::ventana(v).rect;
        EXPECT_EQ(std::tie(real.izquierda, real.arriba, real.derecha, real.abajo),
                  std::tie(f.esperado.izquierda, f.esperado.arriba, f.esperado.derecha,
                           f.esperado.abajo));
        EXPECT_EQ(std::make_tuple(r.aw, r.ah, r.sw, r.sh),
                  std::make_tuple(f.esperado.ancho(), f.esperado.alto(), f.pantalla.ancho(),
                                  f.pantalla.alto()));
        // Smaller than that screen: it is confirmed, though the desktop is wider.
        EXPECT_LT(r.aw, r.sw);
        EXPECT_LT(r.ah, r.sh);
    }
}

}  // namespace

// The three-quarter target on the primary screen, origin included: centred on that screen and
// 40 px below its top edge, wherever the screen lies on the desktop (a second monitor to its
// left or above moves it away from (0, 0)); the size test uses that screen's size. The target
// keeps the window's own shape, as the browsers keep their video's, and the program's own
// windows are raised over the window after each move. Then the scanner's judgement at the size
// the window ends at, whatever the browser made of the target.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "pip/conversor_pip.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ventana_pip.h"
#include "tests/unidad/pip/entorno_pip.h"

namespace {

using plataforma::Rectangulo;

TEST(MaximizarPip, EnLaPantallaPrincipalDondeEste) {
    const struct {
        const char* nombre;
        Rectangulo pantalla;
        Rectangulo esperado;
    } tabla[] = {
        {"sola_en_el_origen", {0, 0, 1920, 1080}, {240, 40, 1680, 850}},
        // 1280x1024 is 5:4: the 16:9 window is bound by the box's width.
        {"a_la_derecha_y_mas_abajo", {1920, 56, 3200, 1080}, {2080, 96, 3040, 636}},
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

TEST(CalcularPipObjetivo, LaMayorDeSuFormaEnTresCuartos) {
    const struct {
        int sw, sh, w, h, ancho, alto;
    } tabla[] = {
        {1920, 1080, 640, 360, 1440, 810},    // 16:9
        {1920, 1080, 640, 480, 1080, 810},    // 4:3
        {1920, 1080, 360, 640, 456, 810},     // 9:16: 455.6, to the nearest pixel
        {1920, 1080, 1440, 1080, 1080, 810},  // as Chromium answers a 4:3 asked 1440x810
        {1920, 1080, 1440, 2560, 456, 810},   // and a 9:16
        {1920, 1080, 2560, 1080, 1440, 608},  // 64:27, wider than the box: its width bounds it
        {1366, 768, 640, 480, 768, 576},
        {1366, 768, 1024, 576, 1024, 576},
        {1280, 1024, 640, 360, 960, 540},
        {1920, 1080, 1, 5000, 1, 810},  // never narrower than a pixel
        {1920, 1080, 0, 0, 1440, 810},  // no size to take a shape from: the box
        {1920, 1080, -20, 300, 1440, 810},
    };
    for (const auto& f : tabla) {
        const auto t = conversor_pip::calcular_pip_objetivo(f.sw, f.sh, f.w, f.h);
        EXPECT_EQ(std::make_pair(t.ancho, t.alto), std::make_pair(f.ancho, f.alto))
            << f.w << "x" << f.h << " on " << f.sw << "x" << f.sh;
    }
}

// A browser that keeps its video's shape, taking the width it is asked for: each shape lands
// at its target, whole on the screen, centred, and the program's own window (the panel) is
// raised over it after the move, to the top of the stacking order.
TEST(MaximizarPip, CadaFormaEnSuObjetivoYElPanelEncima) {
    const struct {
        const char* nombre;
        Rectangulo antes;
        Rectangulo esperado;
    } tabla[] = {
        {"16_9", {100, 100, 740, 460}, {240, 40, 1680, 850}},
        {"4_3", {100, 100, 500, 400}, {420, 40, 1500, 850}},
        // 456 wide is 810.7 high in 9:16: the browser's rounding stands, asked once more.
        {"9_16", {100, 100, 460, 740}, {732, 40, 1188, 851}},
    };
    for (const auto& f : tabla) {
        SCOPED_TRACE(f.nombre);
        simulada::reiniciar();
        simulada::DatosVentana panel;
        panel.pid = 40000;  // the program's own process
        panel.titulo = "Grabación OBS";
        panel.encima = true;
        panel.rect = {660, 947, 1260, 1032};
        const auto p = simulada::agregar_ventana(panel);
        const auto v =
            simulada::agregar_ventana(prueba::ventana_pip(0, "Picture in picture", f.antes));
        simulada::mover_mantiene_proporcion(v, f.antes.ancho(), f.antes.alto());

        const conversor_pip::Conversion r = conversor_pip::maximizar_pip(v);

        EXPECT_EQ(simulada::ventana(v).rect, f.esperado);
        EXPECT_EQ(std::make_pair(r.aw, r.ah),
                  std::make_pair(f.esperado.ancho(), f.esperado.alto()));
        EXPECT_LE(f.esperado.abajo, 1080);
        // After each move (the 9:16 window is moved twice).
        const auto elevadas = simulada::elevadas();
        EXPECT_FALSE(elevadas.empty());
        EXPECT_EQ(std::count(elevadas.begin(), elevadas.end(), p), std::ssize(elevadas));
        EXPECT_EQ(plataforma::enumerar_ventanas().front(), p);
    }
}

// A window whose size before the move is not its video's shape: the browser answers the first
// target in its video's shape (4:3), and the second move asks for that shape's own target.
TEST(MaximizarPip, LaSegundaVueltaTomaLaFormaQueDioElNavegador) {
    simulada::reiniciar();
    simulada::pantalla(1600, 1200);  // a box of 1200x900: 900x900 first, then 1200x900
    const auto v =
        simulada::agregar_ventana(prueba::ventana_pip(0, "Picture in picture", {0, 0, 400, 400}));
    simulada::mover_mantiene_proporcion(v, 4, 3);
    const conversor_pip::Conversion r = conversor_pip::maximizar_pip(v);
    EXPECT_EQ(simulada::ventana(v).rect, (Rectangulo{200, 40, 1400, 940}));
    EXPECT_EQ(std::make_pair(r.aw, r.ah), std::make_pair(1200, 900));
}

// The scanner's word at the size the window ends at: a browser that refuses the target (its
// own minimum) still has its PiP window confirmed at the size it gave, when that is smaller
// than the screen; one that keeps it as large as the screen is not confirmed.
class Rechazo : public prueba_pip::EntornoPip {
  protected:
    // One PiP window that the browser keeps at least `minimo_w` x `minimo_h`, one pass; the
    // pass's result, and whether the confirmation line names `tamano`.
    bool una_pasada(int minimo_w, int minimo_h, const std::string& tamano) {
        const auto v = simulada::agregar_ventana(prueba::ventana_pip(0, "Picture in picture"));
        simulada::mover_limita(v, minimo_w, minimo_h);
        const bool r = escaner.convertir_todas_las_ventanas();
        EXPECT_EQ(escaner.leer_estado_pip().confirmado(), r);
        const auto salida = simulada::salida();
        const std::string linea = " Confirmado PiP (Picture in picture, " + tamano +
                                  "), escaneo detenido hasta que se cierre.";
        EXPECT_EQ(std::count(salida.begin(), salida.end(), linea), r ? 1 : 0)
            << testing::PrintToString(salida);
        return r;
    }
};

TEST_F(Rechazo, MayorQueElObjetivoYMenorQueLaPantallaEsConfirmada) {
    EXPECT_TRUE(una_pasada(1500, 900, "1500x900"));
}

TEST_F(Rechazo, TanAltaComoLaPantallaNoLoEs) { EXPECT_FALSE(una_pasada(0, 1080, "1440x1080")); }

}  // namespace

// The presence check and the closing sweep over one table of desktops: each case is run
// through both sweeps, on a fresh copy of the same desktop.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pip/presencia_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ventana_pip.h"

namespace {

using plataforma::Rectangulo;
using plataforma::Ventana;
using simulada::DatosVentana;

// Read when the cases are built, not during static initialisation: the facts live in
// another translation unit.
std::string proceso_navegador() { return hechos::PROCESOS_NAVEGADOR.front(); }
std::string otro_navegador() { return hechos::PROCESOS_NAVEGADOR.at(1); }
std::string clase_pip() { return hechos::CLASE_PIP; }

template <typename F>
DatosVentana con(DatosVentana d, F cambio) {
    cambio(d);
    return d;
}

// A visible, always-on-top browser window of the PiP class at (100, 100), without a maximise
// box: a PiP window.
DatosVentana navegador(Ventana hwnd, int w, int h) {
    return prueba::ventana_pip(hwnd, "Picture in picture", {100, 100, 100 + w, 100 + h});
}

// The same browser's main window: a maximise box, not always on top.
DatosVentana principal(Ventana hwnd, int w, int h) {
    return con(navegador(hwnd, w, h), [](DatosVentana& d) {
        d.encima = false;
        d.maximizable = true;
        d.titulo = "Nueva pestaña - Chromium";
    });
}

std::string revisando(Ventana hwnd, const std::string& proceso, const std::string& clase,
                      const std::string& tamano) {
    return " Revisando hwnd=" + std::to_string(hwnd) + ", proceso=" + proceso + ", clase=" + clase +
           ", tamaño=" + tamano;
}

const std::string BUSCANDO = " Buscando ventanas Chrome/Edge menores que 1920x1080...";
const std::string FALSO = " Resultado final pip_activo=False";
const std::string VERDADERO = " Resultado final pip_activo=True";

struct Caso {
    std::string nombre;
    std::vector<DatosVentana> ventanas;
    std::optional<std::pair<Ventana, int>> desaparece;  // window, call on which it goes
    bool activo;
    std::vector<std::string> lineas_activo;
    std::vector<Ventana> cerradas;
    std::vector<std::string> lineas_cierre;  // after the " Buscando..." line
};

// Failures name the case, not its bytes.
void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nombre; }

std::vector<Caso> casos() {
    // Win32 parks a minimised window far off the screen, 160x28.
    const auto minimizar = [](DatosVentana& d) {
        d.minimizada = true;
        d.rect = Rectangulo{-32000, -32000, -31840, -31972};
    };
    return {
        {"sin_navegador",
         {con(navegador(101, 640, 360), [](DatosVentana& d) { d.ejecutable = "bash"; })},
         std::nullopt,
         false,
         {FALSO},
         {},
         {}},
        {"ancho_o_alto_exacto_de_pantalla",
         {navegador(101, 1920, 500), navegador(102, 800, 1080), navegador(103, 2000, 1100)},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), clase_pip(), "1920x500"),
          revisando(102, proceso_navegador(), clase_pip(), "800x1080"),
          revisando(103, proceso_navegador(), clase_pip(), "2000x1100"), FALSO},
         {},
         {}},
        {"invisible_nunca_aparece",
         {con(navegador(101, 640, 360), [](DatosVentana& d) { d.visible = false; })},
         std::nullopt,
         false,
         {FALSO},
         {},
         {}},
        // The user's own browser windows are looked at but never taken for the PiP window, nor
        // closed: not when pinned on top either, as any window can be.
        {"principal_no_maximizada_se_revisa_y_no_se_cierra",
         {principal(101, 800, 600)},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), clase_pip(), "800x600"), FALSO},
         {},
         {}},
        {"principal_fijada_encima_se_revisa_y_no_se_cierra",
         {con(principal(101, 800, 600), [](DatosVentana& d) { d.encima = true; })},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), clase_pip(), "800x600"), FALSO},
         {},
         {}},
        {"principal_maximizada_se_revisa_y_no_se_cierra",
         {con(principal(101, 0, 0),
              [](DatosVentana& d) {
                  d.rect = {-8, -8, 1928, 1048};
              })},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), clase_pip(), "1936x1056"), FALSO},
         {},
         {}},
        {"principal_minimizada_ni_se_revisa_ni_se_cierra",
         {con(principal(101, 800, 600), minimizar)},
         std::nullopt,
         false,
         {FALSO},
         {},
         {}},
        {"pip_minimizada_ni_se_confirma_ni_se_cierra",
         {con(navegador(104, 400, 225), minimizar)},
         std::nullopt,
         false,
         {FALSO},
         {},
         {}},
        {"principal_antes_que_pip_solo_la_pip",
         {principal(101, 800, 600), con(principal(102, 800, 600), minimizar),
          navegador(103, 400, 225), principal(105, 1024, 700)},
         std::nullopt,
         true,
         {revisando(101, proceso_navegador(), clase_pip(), "800x600"),
          revisando(103, proceso_navegador(), clase_pip(), "400x225"),
          " Confirmado PiP (400x225, clase=" + clase_pip() + ")", VERDADERO},
         {103},
         {" Cerrando ventana PiP detectada (400x225)"}},
        {"dos_candidatas_solo_la_primera",
         {navegador(101, 640, 360),
          con(navegador(102, 800, 450), [](DatosVentana& d) { d.ejecutable = otro_navegador(); })},
         std::nullopt,
         true,
         {revisando(101, proceso_navegador(), clase_pip(), "640x360"),
          " Confirmado PiP (640x360, clase=" + clase_pip() + ")", VERDADERO},
         {101, 102},
         {" Cerrando ventana PiP detectada (640x360)",
          " Cerrando ventana PiP detectada (800x450)"}},
        {"dueno_sin_nombre_se_salta_en_silencio",
         {con(navegador(101, 640, 360), [](DatosVentana& d) { d.ejecutable = ""; }),
          navegador(102, 800, 450)},
         std::nullopt,
         true,
         {revisando(102, proceso_navegador(), clase_pip(), "800x450"),
          " Confirmado PiP (800x450, clase=" + clase_pip() + ")", VERDADERO},
         {102},
         {" Cerrando ventana PiP detectada (800x450)"}},
        // Only a PiP window is closed, never "any small browser window".
        {"otra_clase_se_registra_y_no_se_cierra",
         {con(navegador(101, 640, 360), [](DatosVentana& d) { d.clase = "OtraClase"; })},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), "OtraClase", "640x360"), FALSO},
         {},
         {}},
        {"ventana_herramienta_se_registra_y_no_se_cierra",
         {con(navegador(101, 640, 360), [](DatosVentana& d) { d.herramienta = true; })},
         std::nullopt,
         false,
         {revisando(101, proceso_navegador(), clase_pip(), "640x360"), FALSO},
         {},
         {}},
        // The panel's own windows are never looked at, whatever they look like.
        {"ventana_propia_ni_se_revisa_ni_se_cierra",
         {con(navegador(101, 640, 360),
              [](DatosVentana& d) { d.pid = plataforma::proceso_propio(); })},
         std::nullopt,
         false,
         {FALSO},
         {},
         {}},
        {"nombre_de_proceso_en_mayusculas",
         {con(navegador(101, 640, 360),
              [](DatosVentana& d) {
                  for (char& c : d.ejecutable) c = static_cast<char>(std::toupper(c));
              })},
         std::nullopt,
         true,
         {revisando(101, proceso_navegador(), clase_pip(), "640x360"),
          " Confirmado PiP (640x360, clase=" + clase_pip() + ")", VERDADERO},
         {101},
         {" Cerrando ventana PiP detectada (640x360)"}},
        // The last question of its description, its rectangle, finds it gone.
        {"ventana_que_desaparece_en_plena_revision",
         {navegador(101, 640, 360), navegador(102, 800, 450)},
         std::make_pair(Ventana{101}, 13),
         true,
         {revisando(102, proceso_navegador(), clase_pip(), "800x450"),
          " Confirmado PiP (800x450, clase=" + clase_pip() + ")", VERDADERO},
         {102},
         {" Cerrando ventana PiP detectada (800x450)"}},
    };
}

class Presencia : public testing::TestWithParam<Caso> {
  protected:
    void montar() {
        simulada::reiniciar();
        for (const auto& v : GetParam().ventanas) simulada::agregar_ventana(v);
        if (const auto& d = GetParam().desaparece)
            simulada::desaparecer_en_llamada(d->first, d->second);
    }
};

TEST_P(Presencia, PipActivo) {
    montar();
    EXPECT_EQ(presencia_pip::pip_activo(), GetParam().activo);
    EXPECT_EQ(simulada::salida(), GetParam().lineas_activo);
    EXPECT_TRUE(simulada::cierres().empty());
}

TEST_P(Presencia, CerrarVentanasPip) {
    montar();
    presencia_pip::cerrar_ventanas_pip();
    std::vector<std::string> esperadas{BUSCANDO};
    for (const auto& l : GetParam().lineas_cierre) esperadas.push_back(l);
    EXPECT_EQ(simulada::salida(), esperadas);
    EXPECT_EQ(simulada::cierres(), GetParam().cerradas);
}

INSTANTIATE_TEST_SUITE_P(Escritorios, Presencia, testing::ValuesIn(casos()),
                         [](const auto& caso) { return caso.param.nombre; });

// The screen size is read afresh: a smaller screen makes the same window too large.
TEST(PresenciaPantalla, SeLeeEnCadaLlamada) {
    simulada::reiniciar();
    simulada::agregar_ventana(navegador(101, 1200, 700));
    EXPECT_TRUE(presencia_pip::pip_activo());
    simulada::pantalla(1024, 768);
    simulada::limpiar_registro();
    EXPECT_FALSE(presencia_pip::pip_activo());
    presencia_pip::cerrar_ventanas_pip();
    EXPECT_EQ(simulada::salida().at(2), " Buscando ventanas Chrome/Edge menores que 1024x768...");
    EXPECT_TRUE(simulada::cierres().empty());
}

// The same window, once it is no longer always on top (the browser gave it back to its tab,
// the user turned the state off), is no PiP window for either sweep on Windows.
TEST(PresenciaPantalla, LaQueDejaDeEstarEncimaYaNoCuenta) {
    simulada::reiniciar();
    const Ventana v = simulada::agregar_ventana(navegador(101, 640, 360));
    EXPECT_TRUE(presencia_pip::pip_activo());
    simulada::modificar_ventana(v, [](DatosVentana& d) { d.encima = false; });
    simulada::limpiar_registro();
    EXPECT_FALSE(presencia_pip::pip_activo());
    presencia_pip::cerrar_ventanas_pip();
    EXPECT_EQ(simulada::salida(),
              (std::vector<std::string>{revisando(101, proceso_navegador(), clase_pip(), "640x360"),
                                        FALSO, BUSCANDO}));
    EXPECT_TRUE(simulada::cierres().empty());
}

// A screen that cannot be read (an X server that refuses the connection) is no PiP window, so
// the panel refuses the start with its box, and no window closed; never a throw, so the stop
// goes on to its next step.
TEST(PresenciaPantalla, PantallaQueFallaNoEscapa) {
    simulada::reiniciar();
    simulada::agregar_ventana(navegador(101, 640, 360));
    simulada::pantalla_falla();
    bool activo = true;
    EXPECT_NO_THROW(activo = presencia_pip::pip_activo());
    EXPECT_FALSE(activo);
    EXPECT_NO_THROW(presencia_pip::cerrar_ventanas_pip());
    EXPECT_EQ(simulada::salida(), (std::vector<std::string>{FALSO}));
    EXPECT_TRUE(simulada::cierres().empty());
}

// A window list that cannot be obtained is no PiP window and nothing closed, never a throw.
TEST(PresenciaPantalla, ListaQueFallaNoEscapa) {
    simulada::reiniciar();
    simulada::lista_falla();
    EXPECT_FALSE(presencia_pip::pip_activo());
    EXPECT_NO_THROW(presencia_pip::cerrar_ventanas_pip());
    EXPECT_EQ(simulada::salida(), (std::vector<std::string>{FALSO, BUSCANDO}));
}

}  // namespace

// The scan pass over one table of simulated desktops, the target size, and one turn of the
// scan loop: the recording flag, a window list that fails, and the unit's load (its password,
// a failed load tried again, a lost connection loaded afresh).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pip/conversor_pip.h"
#include "plataforma/hechos.h"
#include "tests/comun/ventana_pip.h"
#include "tests/unidad/pip/entorno_pip.h"

namespace {

using plataforma::Rectangulo;
using plataforma::Ventana;
using simulada::DatosVentana;

// Read at use, not during static initialisation: the facts live in another translation unit.
std::string navegador() { return hechos::PROCESOS_NAVEGADOR.front(); }
const std::string NORMAL = "Nueva pestaña - Google Chrome";
const std::string PIP = "Imagen en imagen";
const Rectangulo MAXIMO_1920{240, 40, 1680, 850};

// An always-on-top window without a maximise box, as a browser's PiP window is.
DatosVentana ventana(Ventana hwnd, const std::string& titulo, Rectangulo rect,
                     const std::string& ejecutable = navegador()) {
    DatosVentana d = prueba::ventana_pip(hwnd, titulo, rect);
    d.ejecutable = ejecutable;
    return d;
}
// The browser's main window, maximised: a maximise box, not always on top.
DatosVentana normal(Ventana hwnd) {
    DatosVentana d = ventana(hwnd, NORMAL, {0, 0, 1920, 1040});
    d.encima = false;
    d.maximizable = true;
    return d;
}
// Another PiP window, of another browser, that the scanner may try.
const std::string OTRA = "Otra ventana PiP";
DatosVentana otra(Ventana hwnd) {
    DatosVentana d = ventana(hwnd, OTRA, {0, 0, 1200, 700});
    d.ejecutable = hechos::PROCESOS_NAVEGADOR.at(1);
    return d;
}
DatosVentana pip(Ventana hwnd) { return ventana(hwnd, PIP, {1400, 700, 1800, 925}); }

template <typename F>
DatosVentana con(DatosVentana d, F cambio) {
    cambio(d);
    return d;
}

// The lines of fitting the capture item (id 7) to a 1920x1080 canvas.
std::vector<std::string> ajustada() {
    return {
        " get_video_settings() → *", " Canvas OBS detectado → 1920x1080",
        " Recorte aplicado al ITEM '" + std::string(hechos_obs::SOURCE_NAME) + "' (ID 7).",
        " Fuente '" + std::string(hechos_obs::SOURCE_NAME) + "' ajustada al canvas OBS 1920x1080."};
}

// The lines of one window resized to `tamano` and confirmed, the capture pointed at it, then
// fitted.
std::vector<std::string> tomada(const std::string& titulo, const std::string& tamano) {
    std::vector<std::string> r{
        " Revisando ventana: " + titulo, " MoveWindow result: True",
        " Conversión aplicada → " + tamano,
        " Confirmado PiP (" + titulo + ", " + tamano + "), escaneo detenido hasta que se cierre.",
        " Captura apuntada a la ventana PiP (" + titulo + ")."};
    for (const auto& l : ajustada()) r.push_back(l);
    return r;
}

// The same lines without the first, " Revisando ventana: ...", for a window moved twice.
std::vector<std::string> tras_revisarla(std::vector<std::string> lineas) {
    lineas.erase(lineas.begin());
    return lineas;
}

std::vector<std::string> unir(std::vector<std::vector<std::string>> partes) {
    std::vector<std::string> r;
    for (auto& p : partes) r.insert(r.end(), p.begin(), p.end());
    return r;
}

struct CasoPasada {
    std::string nombre;
    std::vector<DatosVentana> ventanas;
    std::function<void()> fallos = [] {};
    std::optional<Ventana> confirmada_antes;
    bool resultado = false;
    std::vector<std::string> lineas;
    conversor_pip::EstadoPip estado;
    std::vector<std::pair<Ventana, Rectangulo>> rectangulos;
    plataforma::Tamano pantalla{1920, 1080};
};

// Failures name the case, not its bytes.
void PrintTo(const CasoPasada& caso, std::ostream* os) { *os << caso.nombre; }

std::vector<CasoPasada> casos() {
    const std::string cerrado = " PiP cerrado, reiniciando escaneo...";
    return {
        // The user's main browser window comes first in the list and is left as it is.
        {"normal_antes_que_pip_solo_la_pip",
         {normal(201), pip(202)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas..."}, tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, normal(201).rect}, {202, MAXIMO_1920}}},
        // Pinned on top by the user (the window manager's command, PowerToys), it still has its
        // maximise box: never moved, never confirmed. Nor is a browser's tool window (a
        // pop-up, a bubble), nor one of the program's own.
        {"normal_fijada_encima_nunca_se_mueve",
         {con(normal(201),
              [](DatosVentana& d) {
                  d.rect = {0, 0, 800, 600};
                  d.encima = true;
              }),
          con(pip(202), [](DatosVentana& d) { d.herramienta = true; }),
          con(pip(203), [](DatosVentana& d) { d.pid = plataforma::proceso_propio(); }), pip(204)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 4 ventanas..."}, tomada(PIP, "1440x810")}),
         {true, 204},
         {{201, {0, 0, 800, 600}}, {202, pip(202).rect}, {203, pip(203).rect}, {204, MAXIMO_1920}}},
        {"solo_normales_nada_se_mueve",
         {con(normal(201),
              [](DatosVentana& d) {
                  d.rect = {0, 0, 800, 600};
              }),
          normal(202),
          con(normal(203),
              [](DatosVentana& d) {
                  d.rect = {-8, -8, 1928, 1048};
              })},
         [] {},
         std::nullopt,
         false,
         {" Revisando 3 ventanas..."},
         {false, 0},
         {{201, {0, 0, 800, 600}}, {202, normal(202).rect}, {203, {-8, -8, 1928, 1048}}}},
        {"titulo_vacio_o_en_blanco_se_salta",
         {ventana(201, "", {0, 0, 800, 600}),
          ventana(202, " \t\xc2\xa0\xe3\x80\x80", {0, 0, 800, 600}), pip(203)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 3 ventanas..."}, tomada(PIP, "1440x810")}),
         {true, 203},
         {{201, {0, 0, 800, 600}}, {202, {0, 0, 800, 600}}, {203, MAXIMO_1920}}},
        {"minimizada_se_salta",
         {con(otra(201), [](DatosVentana& d) { d.minimizada = true; }), pip(202)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas..."}, tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, otra(201).rect}, {202, MAXIMO_1920}}},
        // Not the size asked for: moved once more, and judged by what it reached then.
        {"sigue_sin_ser_menor_tras_moverla",
         {otra(201), pip(202)},
         [] { simulada::mover_limita(201, 1920, 1080); },
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas...", " Revisando ventana: " + OTRA,
                " MoveWindow result: True", " Conversión aplicada → 1920x1080",
                " MoveWindow result: True", " Conversión aplicada → 1920x1080"},
               tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, {240, 40, 2160, 1120}}, {202, MAXIMO_1920}}},
        {"confirmada_oculta_se_busca_otra_en_la_misma_pasada",
         {con(pip(201), [](DatosVentana& d) { d.visible = false; }), otra(202)},
         [] {},
         Ventana{201},
         true,
         unir({{" Revisando 2 ventanas...", cerrado}, tomada(OTRA, "1440x810")}),
         {true, 202},
         {{201, pip(201).rect}, {202, MAXIMO_1920}}},
        {"confirmada_cerrada_se_busca_otra_en_la_misma_pasada",
         {otra(202)},
         [] {},
         Ventana{299},
         true,
         unir({{" Revisando 1 ventanas...", cerrado}, tomada(OTRA, "1440x810")}),
         {true, 202},
         {{202, MAXIMO_1920}}},
        {"confirmada_abierta_no_se_toca",
         {ventana(201, PIP, {10, 10, 510, 310}), normal(202)},
         [] {},
         Ventana{201},
         true,
         {" Revisando 2 ventanas...", " PiP sigue activo, no se maximiza de nuevo."},
         {true, 201},
         {{201, {10, 10, 510, 310}}, {202, normal(202).rect}}},
        // No longer always on top, it is no PiP window: forgotten, and not tried again.
        {"confirmada_que_deja_de_estar_encima_se_olvida",
         {con(ventana(201, PIP, {10, 10, 510, 310}), [](DatosVentana& d) { d.encima = false; }),
          normal(202)},
         [] {},
         Ventana{201},
         false,
         {" Revisando 2 ventanas...", cerrado},
         {false, 0},
         {{201, {10, 10, 510, 310}}, {202, normal(202).rect}}},
        {"confirmada_que_deja_de_estar_encima_y_otra_pip",
         {con(ventana(201, NORMAL, {10, 10, 510, 310}), [](DatosVentana& d) { d.encima = false; }),
          pip(202)},
         [] {},
         Ventana{201},
         true,
         unir({{" Revisando 2 ventanas...", cerrado}, tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, {10, 10, 510, 310}}, {202, MAXIMO_1920}}},
        {"lista_vacia_conserva_el_estado",
         {},
         [] {},
         Ventana{299},
         false,
         {" Revisando 0 ventanas..."},
         {true, 299},
         {}},
        {"dueno_sin_nombre_su_error_y_la_siguiente",
         {ventana(201, "Terminal", {0, 0, 800, 600}, ""), pip(202)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas...", " Error al procesar ventana: *"},
               tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, {0, 0, 800, 600}}, {202, MAXIMO_1920}}},
        // It goes on the fifteenth call that touches it: after the thirteen questions of its
        // description and the move, when its rectangle is read back.
        {"ventana_que_se_va_al_releerla",
         {otra(201), pip(202)},
         [] { simulada::desaparecer_en_llamada(201, 15); },
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas...", " Revisando ventana: " + OTRA,
                " MoveWindow result: True", " Error al procesar ventana: *"},
               tomada(PIP, "1440x810")}),
         {true, 202},
         {{202, MAXIMO_1920}}},
        // A window that did not move is not judged by the size it kept.
        {"mover_falla_es_error_de_la_ventana",
         {ventana(201, OTRA, {0, 0, 640, 360}), pip(202)},
         [] { simulada::mover_falla(201); },
         std::nullopt,
         true,
         unir({{" Revisando 2 ventanas...", " Revisando ventana: " + OTRA,
                " Error al procesar ventana: no se pudo mover la ventana 201"},
               tomada(PIP, "1440x810")}),
         {true, 202},
         {{201, {0, 0, 640, 360}}, {202, MAXIMO_1920}}},
        {"sin_navegador_nada_se_mueve",
         {ventana(201, "Documento - Editor", {0, 0, 800, 600}, "editor.exe")},
         [] {},
         std::nullopt,
         false,
         {" Revisando 1 ventanas..."},
         {false, 0},
         {{201, {0, 0, 800, 600}}}},
        // From a monitor at 150 %, the first move lands at the size the new DPI suggests
        // (two thirds of the one asked for); the second reaches the target.
        {"de_un_monitor_de_otra_escala_se_mueve_otra_vez",
         {pip(202)},
         [] { simulada::mover_cambia_escala(202, 2, 3); },
         std::nullopt,
         true,
         unir({{" Revisando 1 ventanas...", " Revisando ventana: " + PIP,
                " MoveWindow result: True", " Conversión aplicada → 960x540"},
               tras_revisarla(tomada(PIP, "1440x810"))}),
         {true, 202},
         {{202, MAXIMO_1920}}},
        // Chrome holds a video PiP within 80 % of the work area, in its video's aspect ratio
        // (a tall taskbar: 1365x768): the second move gives the same, and that is confirmed.
        {"en_el_limite_de_chrome_se_queda_alli",
         {pip(202)},
         [] { simulada::mover_limita_maximo(202, 1365, 768); },
         std::nullopt,
         true,
         unir({{" Revisando 1 ventanas...", " Revisando ventana: " + PIP,
                " MoveWindow result: True", " Conversión aplicada → 1365x768"},
               tras_revisarla(tomada(PIP, "1365x768"))}),
         {true, 202},
         {{202, {240, 40, 1605, 808}}}},
        {"pantalla_1366x768",
         {pip(202)},
         [] {},
         std::nullopt,
         true,
         unir({{" Revisando 1 ventanas..."}, tomada(PIP, "1024x576")}),
         {true, 202},
         {{202, {171, 40, 1195, 616}}},
         {1366, 768}},
    };
}

class Pasada : public prueba_pip::EntornoPip, public testing::WithParamInterface<CasoPasada> {};

TEST_P(Pasada, LineasEstadoYVentanas) {
    const CasoPasada& caso = GetParam();
    simulada::pantalla(caso.pantalla.ancho, caso.pantalla.alto);
    for (const auto& v : caso.ventanas) simulada::agregar_ventana(v);
    caso.fallos();
    escaner.cargar();
    if (caso.confirmada_antes) {
        escaner.pip_detectado.store(true);
        escaner.pip_hwnd.store(*caso.confirmada_antes);
    }

    EXPECT_EQ(escaner.convertir_todas_las_ventanas(), caso.resultado);

    EXPECT_LINEAS(simulada::salida(), caso.lineas);
    EXPECT_EQ(escaner.pip_detectado.load(), caso.estado.detectado);
    EXPECT_EQ(escaner.pip_hwnd.load(), caso.estado.hwnd);
    for (const auto& [v, r] : caso.rectangulos) {
        const Rectangulo real = simulada::ventana(v).rect;
        EXPECT_EQ(std::tie(real.izquierda, real.arriba, real.derecha, real.abajo),
                  std::tie(r.izquierda, r.arriba, r.derecha, r.abajo))
            << "window " << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Escritorios, Pasada, testing::ValuesIn(casos()),
                         [](const auto& caso) { return caso.param.nombre; });

TEST(CalcularPipMaximo, TresCuartosTruncados) {
    const struct {
        int sw, sh, mw, mh;
    } tabla[] = {{1920, 1080, 1440, 810},
                 {1366, 768, 1024, 576},
                 {1280, 1024, 960, 768},
                 {3841, 2161, 2880, 1620},
                 {1, 1, 0, 0}};
    for (const auto& f : tabla) {
        const auto t = conversor_pip::calcular_pip_maximo(f.sw, f.sh);
        EXPECT_EQ(t.ancho, f.mw) << f.sw;
        EXPECT_EQ(t.alto, f.mh) << f.sh;
    }
}

// ---- One turn of the loop, and the unit's load --------------------------------------------

using Ciclo = prueba_pip::EntornoPip;

// While a recording runs the passes go on, half a second apart: a PiP window opened during
// the recording is confirmed, fitted and captured, so the recording shows it soon.
TEST_F(Ciclo, GrabandoPasaCadaMedioSegundo) {
    simulada::agregar_ventana(pip(202));
    const std::atomic<bool> grabando{true};
    escaner.un_ciclo(grabando);
    EXPECT_EQ(simulada::tiempo(), std::chrono::milliseconds{500});
    EXPECT_LINEAS(simulada::salida(), unir({{" Revisando 1 ventanas..."}, tomada(PIP, "1440x810")}));
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
    EXPECT_EQ(simulada::ventana(202).rect.ancho(), 1440);
}

TEST_F(Ciclo, PasadasCadaDosSegundosYLaConfirmadaNoSeRehace) {
    simulada::agregar_ventana(pip(202));
    const std::atomic<bool> grabando{false};
    escaner.un_ciclo(grabando);
    escaner.un_ciclo(grabando);
    EXPECT_EQ(simulada::tiempo(), std::chrono::milliseconds{4000});
    EXPECT_LINEAS(
        simulada::salida(),
        unir({{" Revisando 1 ventanas..."},
              tomada(PIP, "1440x810"),
              {" Revisando 1 ventanas...", " PiP sigue activo, no se maximiza de nuevo."}}));
    EXPECT_EQ(obs_falso.servidor().identificaciones().size(), 1u);  // one client for every pass
}

// Between two passes the confirmed window stops being always on top: the next pass forgets it
// and tries it no more; once on top again it is taken again, fitted anew.
TEST_F(Ciclo, LaConfirmadaQueDejaDeEstarEncimaSeOlvidaYVuelve) {
    simulada::agregar_ventana(pip(202));
    const std::atomic<bool> grabando{false};
    escaner.un_ciclo(grabando);
    ASSERT_TRUE(escaner.leer_estado_pip().confirmado());
    simulada::modificar_ventana(202, [](DatosVentana& d) {
        d.encima = false;
        d.rect = {0, 0, 640, 360};
    });
    simulada::limpiar_registro();
    escaner.un_ciclo(grabando);
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(),
                  {" Revisando 1 ventanas...", " PiP cerrado, reiniciando escaneo...",
                   " Revisando 1 ventanas..."});
    EXPECT_FALSE(escaner.leer_estado_pip().confirmado());
    EXPECT_EQ(simulada::ventana(202).rect, (Rectangulo{0, 0, 640, 360}));

    simulada::modificar_ventana(202, [](DatosVentana& d) { d.encima = true; });
    simulada::limpiar_registro();
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(),
                  unir({{" Revisando 1 ventanas..."}, tomada(PIP, "1440x810")}));
    EXPECT_EQ(escaner.leer_estado_pip().hwnd, 202u);
}

// A stop asked for ends the turn's wait at once, after a pass that worked or one that failed
// alike; a failed pass waits its period, not for a change of the windows, which would not make
// it work.
TEST_F(Ciclo, LaParadaNoEsperaYUnaPasadaFallidaEsperaSuPeriodo) {
    simulada::agregar_ventana(pip(202));
    const std::atomic<bool> grabando{false};
    std::stop_source parada;
    parada.request_stop();
    escaner.un_ciclo(grabando, parada.get_token());
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
    EXPECT_EQ(simulada::tiempo(), std::chrono::milliseconds{0});

    std::vector<std::chrono::milliseconds> esperas;
    simulada::al_dormir([&](std::chrono::milliseconds t) { esperas.push_back(t); });
    simulada::lista_falla();
    const std::atomic<bool> grabando_ya{true};
    escaner.un_ciclo(grabando_ya, std::stop_source().get_token());
    EXPECT_EQ(esperas, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds{500}});
}

TEST_F(Ciclo, ListaQueFallaEsErrorDeEscaneo) {
    simulada::lista_falla();
    const std::atomic<bool> grabando{false};
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(), {" Error en escaneo: *"});
    EXPECT_EQ(simulada::tiempo(), std::chrono::milliseconds{2000});
}

// OBS's server is not up yet at the first turn, and is at the next one, on its port.
TEST_F(Ciclo, CargaFallidaSeReintentaEnLaSiguienteVuelta) {
    simulada::agregar_ventana(pip(202));
    obs_falso.quitar();
    const std::atomic<bool> grabando{false};
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(), {" Error en escaneo: *"});  // no count line
    EXPECT_FALSE(escaner.cargada());
    EXPECT_EQ(simulada::ventana(202).rect.ancho(), 400);

    obs_falso.volver();
    simulada::limpiar_registro();
    escaner.un_ciclo(grabando);
    EXPECT_TRUE(escaner.cargada());
    ASSERT_FALSE(simulada::salida().empty());
    EXPECT_EQ(simulada::salida().front(), " Revisando 1 ventanas...");
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
}

// OBS goes away in the middle of a fitting and comes back on its port: the pass after the
// loss loads the scanner again, failing like any load while OBS is away, and once it is back
// confirms the window again and fits it in that OBS.
TEST_F(Ciclo, ConexionPerdidaSeCargaDeNuevoEnLaSiguienteVuelta) {
    simulada::agregar_ventana(pip(202));
    obs_falso.interceptar(
        [](const std::string& tipo, const obs::json& datos) -> std::optional<prueba::Respuesta> {
            const auto t = datos.find("sceneItemTransform");
            if (tipo == "SetSceneItemTransform" && t != datos.end() && t->contains("boundsType")) {
                return prueba::Respuesta{.cortar = true};
            }
            return std::nullopt;
        });
    const std::atomic<bool> grabando{false};
    escaner.un_ciclo(grabando);
    auto sin_ajuste = tomada(PIP, "1440x810");
    sin_ajuste.back() = " Error al aplicar recorte/canvas en OBS: *";
    EXPECT_LINEAS(simulada::salida(), unir({{" Revisando 1 ventanas..."}, sin_ajuste}));

    obs_falso.quitar();  // its connection is cut already: no client holds it open
    obs_falso.interceptar(nullptr);
    simulada::limpiar_registro();
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(), {" Error en escaneo: *"});
    EXPECT_FALSE(escaner.cargada());

    obs_falso.volver();
    simulada::limpiar_registro();
    escaner.un_ciclo(grabando);
    EXPECT_LINEAS(simulada::salida(),
                  unir({{" Revisando 1 ventanas..."}, tomada(PIP, "1440x810")}));
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
    EXPECT_EQ(obs_falso.servidor().identificaciones().size(), 1u);
    EXPECT_EQ(obs_falso.copia().items.at(0).transformacion.value("boundsWidth", -1), 1920);
}

TEST_F(Ciclo, LeerEstadoCargaYFallaConLaCarga) {
    obs_falso.quitar();
    EXPECT_THROW(escaner.leer_estado_pip(), obs::ErrorCliente);
    obs_falso.volver();
    const auto estado = escaner.leer_estado_pip();
    EXPECT_FALSE(estado.confirmado());
    EXPECT_EQ(obs_falso.servidor().identificaciones().size(), 1u);
}

TEST_F(Ciclo, CargarReiniciaElEstado) {
    escaner.pip_detectado.store(true);
    escaner.pip_hwnd.store(555);
    escaner.cargar();
    EXPECT_FALSE(escaner.pip_detectado.load());
    EXPECT_EQ(escaner.pip_hwnd.load(), 0u);
}

// The password comes from the settings file; without it (absent, unreadable) the empty text
// is sent, the identification fails, and the line shows nothing of the file.
TEST_F(Ciclo, ContrasenaDeLaConfiguracion) {
    const std::string secreto = "s3cr3to-no-se-muestra";
    const struct {
        const char* nombre;
        std::string texto;
    } malas[] = {{"sin_miembro", "{\"idioma_sistema\": \"es\"}"},
                 {"json_roto", "{\"contraseña_tamborel\": \"" + secreto + "\", \"x\": [1,"},
                 {"no_es_texto", "{\"contraseña_tamborel\": 12345}"},
                 {"no_es_objeto", "[\"" + secreto + "\"]"}};
    const std::atomic<bool> grabando{false};
    for (const auto& m : malas) {
        SCOPED_TRACE(m.nombre);
        prueba::escribir_ajustes(carpeta, m.texto);
        simulada::limpiar_registro();
        escaner.un_ciclo(grabando);
        // The settings unit may say why it read nothing; the pass itself ran no further.
        const auto salida = simulada::salida();
        ASSERT_FALSE(salida.empty());
        EXPECT_TRUE(prueba::coincide(salida.back(), " Error en escaneo: *")) << salida.back();
        for (const auto& l : salida) EXPECT_NE(l, " Revisando 0 ventanas...");
        for (const auto& l : simulada::registro()) {
            EXPECT_EQ(l.texto.find(secreto), std::string::npos) << l.texto;
            EXPECT_EQ(l.texto.find("contraseña"), std::string::npos) << l.texto;
        }
        EXPECT_FALSE(escaner.cargada());
    }
    prueba::escribir_ajustes(carpeta, prueba::ajustes_con_clave(prueba_pip::CLAVE));
    EXPECT_NO_THROW(escaner.cargar());
}

}  // namespace

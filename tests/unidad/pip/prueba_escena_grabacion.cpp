// What OBS holds just before a recording starts: our scene current, our capture in it, shown
// and pointed at the confirmed window, whatever the user changed in OBS meanwhile (another
// scene made current, the source deleted, taken out of our scene or hidden, the scene itself
// deleted), each thing put back with its line; and where it cannot be, nothing started and the
// reason given. Then the event that says OBS switched away from our scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "obs/hechos_obs.h"
#include "pip/escena_grabacion.h"
#include "plataforma/hechos.h"
#include "tests/comun/ventana_pip.h"
#include "tests/unidad/pip/entorno_pip.h"

namespace {

using obs::json;

// Both names come from the constants in hechos_obs, so the expected lines and the simulated scenes
// follow a change made there.
const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string FUENTE{hechos_obs::SOURCE_NAME};
const std::string PIP = "Picture in picture";

// One thing out of place in OBS, and what putting it back should print. `lineas` is compared whole
// and in order, with the line for the scene switch last.
struct CasoEscena {
    const char* nombre;
    std::function<void(prueba::ObsSimulado&)> cambio;  // what the user did in OBS
    std::vector<std::string> lineas;                   // the lines before the fitting's
};

// Each test starts with everything in place: our scene current, the capture in it, one PiP window
// open and a connected client. A test then disturbs only what it is about.
class EscenaGrabacion : public prueba_pip::EntornoPip,
                        public testing::WithParamInterface<CasoEscena> {
  protected:
    // TEST_F tests use this fixture too and have no parameter, so GetParam() must not be called
    // here; the TEST_P body applies its case's change itself.
    void SetUp() override {
        EntornoPip::SetUp();
        obs_falso.con_obs([](prueba::ObsSimulado& o) {
            o.escenas = {"Intro", "Juego", ESCENA};
            o.escena_actual = ESCENA;
            o.items.front().tipo = hechos::TIPO_CAPTURA;
            o.items.front().ajustes = {{hechos::CLAVE_CAPTURA, hechos::VALOR_CAPTURA}};
        });
        // The handle returned is the one to use from here on, not the 0 passed in; `pip` and
        // valor() are both built from it.
        ventana = simulada::agregar_ventana(prueba::ventana_pip(0, PIP));
        pip = {ventana, PIP, hechos::PROCESOS_NAVEGADOR.front(), std::nullopt};
        obs::OpcionesCliente opciones;
        opciones.host = obs_falso.punto().host;
        opciones.puerto = obs_falso.punto().puerto;
        opciones.password = prueba::CLAVE;
        cliente = std::make_unique<obs::ClienteWebSocket>(opciones);
    }
    // Releases the client before the destructors of the fixture run.
    void TearDown() override { cliente.reset(); }

    // The capture setting expected for the open window. It is worked out at the call, since it
    // includes the instance read from the window itself.
    std::string valor() const {
        return hechos::valor_captura(ventana, PIP, plataforma::instancia_ventana(ventana),
                                     hechos::PROCESOS_NAVEGADOR.front());
    }
    // The requests that could have altered OBS, in the order the server holds them. Any type that
    // does not begin with "Get" counts, so "SetCurrentProgramScene" would be kept and a
    // "GetSceneList" dropped.
    std::vector<std::string> cambios_pedidos() {
        std::vector<std::string> r;
        for (const auto& p : obs_falso.servidor().peticiones()) {
            if (p.tipo.rfind("Get", 0) != 0) r.push_back(p.tipo);
        }
        return r;
    }

    plataforma::Ventana ventana = 0;
    conversor_pip::PipConfirmada pip;
    std::unique_ptr<obs::ClienteWebSocket> cliente;
};

TEST_P(EscenaGrabacion, NuestraEscenaActualConLaCapturaApuntada) {
    obs_falso.con_obs(GetParam().cambio);
    // Drops whatever the set-up logged, so the lines compared below come from preparar() alone.
    simulada::limpiar_registro();

    const escena_grabacion::Resultado r = escena_grabacion::preparar(*cliente, pip);

    EXPECT_TRUE(r.lista) << r.fallo;
    const auto o = obs_falso.copia();
    EXPECT_EQ(o.escena_actual, ESCENA);
    // Scene and source must both match: a capture that sits only in "Juego" has the right source
    // but does not count.
    const auto item = std::find_if(o.items.begin(), o.items.end(), [](const auto& i) {
        return i.escena == ESCENA && i.fuente == FUENTE;
    });
    // Stops the test here when the item is missing, because the checks below dereference the
    // iterator.
    ASSERT_NE(item, o.items.end());
    EXPECT_TRUE(item->habilitado);
    EXPECT_EQ(item->ajustes.value(hechos::CLAVE_CAPTURA, ""), valor());
    EXPECT_EQ(item->transformacion.value("boundsType", ""), "OBS_BOUNDS_SCALE_INNER");
    auto salida = simulada::salida();
    // The first line of the fitting splits the output. If there was no fitting, `ajuste` is the
    // end, and the whole output goes into `antes`.
    const auto ajuste = std::find_if(salida.begin(), salida.end(), [](const std::string& l) {
        return l.rfind(" get_video_settings()", 0) == 0;
    });
    std::vector<std::string> antes(salida.begin(), ajuste);
    std::vector<std::string> despues;
    for (auto i = ajuste; i != salida.end(); ++i) {
        // The switch of scene is logged after the fitting, so its line is picked out of the rest
        // and added last. For "escena_borrada_con_su_captura", two lines come from before the
        // fitting (scene created, capture created) and this adds the third.
        if (i->rfind(" Escena '", 0) == 0) antes.push_back(*i);  // after the fitting
    }
    EXPECT_EQ(antes, GetParam().lineas);
}

std::vector<CasoEscena> casos() {
    // The text names 'Juego' as the scene left behind, so a case that expects this line must make
    // "Juego" the current one.
    const std::string escena_actual = " Escena '" + ESCENA + "' puesta como actual (era 'Juego').";
    const std::string creada = " La captura '" + FUENTE + "' no estaba en OBS: se creó de nuevo.";
    // Takes the source out of every scene, unlike "captura_solo_en_otra_escena", where the item
    // survives under another scene.
    auto sin_captura = [](prueba::ObsSimulado& o) {
        o.items.erase(std::remove_if(o.items.begin(), o.items.end(),
                                     [](const auto& i) { return i.fuente == FUENTE; }),
                      o.items.end());
    };
    return {
        {"todo_en_su_sitio", [](prueba::ObsSimulado&) {}, {}},
        {"otra_escena_actual",
         [](prueba::ObsSimulado& o) { o.escena_actual = "Juego"; },
         {escena_actual}},
        {"captura_borrada", sin_captura, {creada}},
        {"captura_solo_en_otra_escena",
         [](prueba::ObsSimulado& o) { o.items.front().escena = "Juego"; },
         {" La captura '" + FUENTE + "' no estaba en la escena '" + ESCENA +
          "': se añadió de nuevo."}},
        {"captura_oculta",
         [](prueba::ObsSimulado& o) { o.items.front().habilitado = false; },
         {" La captura '" + FUENTE + "' estaba oculta: se mostró de nuevo."}},
        {"escena_borrada_con_su_captura",
         [sin_captura](prueba::ObsSimulado& o) {
             sin_captura(o);
             // Scenes and items are separate lists in the simulated OBS, and the current scene is
             // a plain name, so deleting our scene means editing all three by hand.
             o.escenas = {"Intro", "Juego"};
             o.escena_actual = "Juego";
         },
         {" La escena '" + ESCENA + "' no estaba en OBS: se creó de nuevo.", creada,
          escena_actual}},
    };
}

// `nombre` becomes part of the test's name, so GoogleTest needs it unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LoQueCambioElUsuario, EscenaGrabacion, testing::ValuesIn(casos()),
                         [](const auto& caso) { return caso.param.nombre; });

// OBS refuses to switch: nothing to start, OBS's reason given, and a retry of the same press
// would be refused again.
TEST_F(EscenaGrabacion, ObsNoCambiaDeEscenaYNoSeInicia) {
    obs_falso.con_obs([](prueba::ObsSimulado& o) {
        // Another scene is current, so that preparing has a switch to ask for and the refusal is
        // met.
        o.escena_actual = "Juego";
        o.rechazos = {{"SetCurrentProgramScene", 600}};
    });
    simulada::limpiar_registro();
    const escena_grabacion::Resultado r = escena_grabacion::preparar(*cliente, pip);
    EXPECT_FALSE(r.lista);
    EXPECT_FALSE(r.reintentable);
    EXPECT_FALSE(r.fallo.empty());
    EXPECT_EQ(obs_falso.copia().escena_actual, "Juego");
    const auto salida = simulada::salida();
    ASSERT_FALSE(salida.empty());
    // Only the last line is checked, as others may precede it; it must carry the same reason as
    // the result.
    EXPECT_EQ(salida.back(), " No se pudo preparar la escena de grabación: " + r.fallo);
}

// The confirmed window has gone: nothing is changed in OBS for a window that is not there.
TEST_F(EscenaGrabacion, VentanaIdaNadaCambiaEnObs) {
    // With another scene current there is something to put right, so a switch made despite the
    // missing window would show below.
    obs_falso.con_obs([](prueba::ObsSimulado& o) { o.escena_actual = "Juego"; });
    simulada::quitar_ventana(ventana);
    const escena_grabacion::Resultado r = escena_grabacion::preparar(*cliente, pip);
    EXPECT_FALSE(r.lista);
    EXPECT_FALSE(r.reintentable);
    // Reading from OBS is allowed here; any other request fails the test.
    EXPECT_EQ(cambios_pedidos(), std::vector<std::string>{});
    EXPECT_EQ(obs_falso.copia().escena_actual, "Juego");
}

// Only a change of the program scene to a named scene other than ours gives a name. An event whose
// name is missing or is not text (the number 3) gives nullopt, as does a change of the preview
// scene, even to "Juego".
TEST(EscenaAjena, SoloUnCambioAOtraEscena) {
    const struct {
        const char* nombre;
        obs::Evento evento;
        std::optional<std::string> escena;
    } tabla[] = {
        {"a_otra", {"CurrentProgramSceneChanged", {{"sceneName", "Juego"}}}, "Juego"},
        {"a_la_nuestra", {"CurrentProgramSceneChanged", {{"sceneName", ESCENA}}}, std::nullopt},
        {"sin_nombre", {"CurrentProgramSceneChanged", json::object()}, std::nullopt},
        {"nombre_no_texto", {"CurrentProgramSceneChanged", {{"sceneName", 3}}}, std::nullopt},
        {"otro_evento", {"CurrentPreviewSceneChanged", {{"sceneName", "Juego"}}}, std::nullopt},
    };
    for (const auto& f : tabla) {
        EXPECT_EQ(escena_grabacion::escena_ajena(f.evento), f.escena) << f.nombre;
    }
}

}  // namespace

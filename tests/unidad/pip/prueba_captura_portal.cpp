// A confirmed PiP window that only the screen-cast portal reaches (a native Wayland window):
// the capture input remade as OBS's PipeWire capture without a restore token, the portal told
// the window where the program's chooser answers (wlroots) and not where the user picks it
// (GNOME), OBS's scene collection switched away and back so that OBS creates the input itself,
// and the picture cropped by what it has beyond the window (Firefox's band) and fitted to the
// canvas once its frames come.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "obs/hechos_obs.h"
#include "pip/captura_portal.h"
#include "pip/conversor_pip.h"
#include "tests/comun/ventana_pip.h"
#include "tests/unidad/pip/entorno_pip.h"

namespace {

using obs::json;
using plataforma::Ventana;

const std::string FUENTE{hechos_obs::SOURCE_NAME};
const std::string COLECCION{hechos_obs::COLECCION_CAMBIO};

// A line said by the run, anywhere among its lines.
#define EXPECT_LINEAS_CONTIENEN(lineas, linea)                                     \
    do {                                                                           \
        const auto lineas_ = (lineas);                                             \
        EXPECT_NE(std::find(lineas_.begin(), lineas_.end(), linea), lineas_.end()) \
            << "falta la línea: " << (linea);                                      \
    } while (false)

TEST(RecortePortal, QuitaLoQueLaImagenTieneDeMasArribaYALaIzquierda) {
    const plataforma::Rectangulo ventana{240, 40, 1680, 850};  // 1440x810
    EXPECT_EQ(captura_portal::recorte_para(1440, 810, ventana), (captura_portal::Recorte{0, 0}));
    EXPECT_EQ(captura_portal::recorte_para(1640, 1010, ventana),
              (captura_portal::Recorte{200, 200}));
    // A picture smaller than the window (a client that has not yet taken the size) loses
    // nothing.
    EXPECT_EQ(captura_portal::recorte_para(600, 400, ventana), (captura_portal::Recorte{0, 0}));
}

class CapturaPortal : public prueba_pip::EntornoPip {
  protected:
    void SetUp() override {
        EntornoPip::SetUp();
        obs_falso.con_obs([](prueba::ObsSimulado& o) {
            o.items.front().tipo = "xcomposite_input";
            o.items.front().ajustes = {{"capture_window", "0"}};
        });
        auto datos = prueba::ventana_pip(201, "Picture-in-Picture");
        datos.por_portal = true;
        simulada::agregar_ventana(datos);
        // The picture comes on the third look, 200 px larger than the window each way.
        obs_falso.interceptar([this](const std::string& tipo,
                                     const json&) -> std::optional<prueba::Respuesta> {
            if (tipo != "GetSceneItemTransform") return std::nullopt;
            const bool llego = ++miradas_ >= 3 && !sin_imagen_;
            prueba::Respuesta r;
            r.datos = {{"sceneItemTransform",
                        {{"sourceWidth", llego ? 1640 : 0}, {"sourceHeight", llego ? 1010 : 0}}}};
            return r;
        });
    }

    std::vector<prueba::PeticionRecibida> recibidas(const std::string& tipo) {
        std::vector<prueba::PeticionRecibida> r;
        for (const auto& p : obs_falso.servidor().peticiones())
            if (p.tipo == tipo) r.push_back(p);
        return r;
    }

    std::atomic<int> miradas_{0};
    std::atomic<bool> sin_imagen_{false};
};

TEST_F(CapturaPortal, RehaceLaEntradaSinTokenCambiaDeColeccionYRecortaLaBanda) {
    ASSERT_TRUE(escaner.convertir_todas_las_ventanas());

    EXPECT_EQ(simulada::elecciones_portal(), std::vector<Ventana>{201});
    const auto o = obs_falso.copia();
    ASSERT_EQ(o.items.size(), 1u);
    EXPECT_EQ(o.items.front().fuente, FUENTE);
    EXPECT_EQ(o.items.front().tipo, hechos_obs::TIPO_CAPTURA_PORTAL);
    EXPECT_EQ(o.items.front().ajustes, (json{{"RestoreToken", ""}, {"ShowCursor", false}}));
    // Away to the program's collection (made then) and back to the user's.
    EXPECT_EQ(o.colecciones, (std::vector<std::string>{"Sin título", COLECCION}));
    EXPECT_EQ(o.coleccion_actual, "Sin título");
    EXPECT_EQ(o.cambios_coleccion, 2);
    // Never pointed by a window handle.
    EXPECT_TRUE(recibidas("SetInputSettings").empty());

    const std::vector<std::string> orden = tipos_recibidos();
    const auto en = [&](const std::string& t) {
        return std::find(orden.begin(), orden.end(), t) - orden.begin();
    };
    EXPECT_LT(en("RemoveInput"), en("CreateInput"));
    EXPECT_LT(en("CreateInput"), en("CreateSceneCollection"));
    EXPECT_LT(en("CreateSceneCollection"), en("SetCurrentSceneCollection"));

    const auto ajustes = recibidas("SetSceneItemTransform");
    ASSERT_EQ(ajustes.size(), 1u);
    const json& t = ajustes.front().datos.at("sceneItemTransform");
    EXPECT_EQ(t.at("cropTop"), 200);
    EXPECT_EQ(t.at("cropLeft"), 200);
    EXPECT_EQ(t.at("cropBottom"), 0);
    EXPECT_EQ(t.at("cropRight"), 0);
    EXPECT_EQ(t.at("boundsType"), "OBS_BOUNDS_SCALE_OUTER");
    EXPECT_EQ(t.at("boundsWidth"), 1920);
    EXPECT_EQ(t.at("boundsHeight"), 1080);
    EXPECT_LINEAS_CONTIENEN(simulada::salida(),
                            " Captura por el portal: la ventana PiP se elige sola.");
    ASSERT_TRUE(escaner.pip_confirmada());
    EXPECT_FALSE(escaner.pip_confirmada()->elegir_en_dialogo);
}

// The next PiP window of the run: the collection the program made is switched to, not made
// again, and the input is remade without the token the portal gave the first one.
TEST_F(CapturaPortal, LaSegundaVezUsaLaMismaColeccion) {
    ASSERT_TRUE(escaner.convertir_todas_las_ventanas());
    obs_falso.con_obs(
        [](prueba::ObsSimulado& o) { o.items.front().ajustes["RestoreToken"] = "ficha-vieja"; });
    simulada::quitar_ventana(201);
    auto datos = prueba::ventana_pip(202, "Picture-in-Picture");
    datos.por_portal = true;
    simulada::agregar_ventana(datos);
    ASSERT_TRUE(escaner.convertir_todas_las_ventanas());

    const auto o = obs_falso.copia();
    EXPECT_EQ(o.colecciones.size(), 2u);
    EXPECT_EQ(o.cambios_coleccion, 4);
    EXPECT_EQ(o.coleccion_actual, "Sin título");
    EXPECT_EQ(o.items.front().ajustes.at("RestoreToken"), "");
    EXPECT_EQ(recibidas("CreateSceneCollection").size(), 1u);
    EXPECT_EQ(simulada::elecciones_portal(), (std::vector<Ventana>{201, 202}));
}

// GNOME: the user picks the window in the system's dialog; the program says so, names no
// window to a chooser, and still fits the picture once it comes.
TEST_F(CapturaPortal, DondeElUsuarioEligeLoDiceYEsperaSuEleccion) {
    simulada::portal_elige(false);
    ASSERT_TRUE(escaner.convertir_todas_las_ventanas());
    EXPECT_TRUE(simulada::elecciones_portal().empty());
    EXPECT_LINEAS_CONTIENEN(
        simulada::salida(),
        " Captura por el portal: elija la ventana PiP en el diálogo del sistema.");
    EXPECT_EQ(recibidas("SetSceneItemTransform").size(), 1u);
    ASSERT_TRUE(escaner.pip_confirmada());
    EXPECT_TRUE(escaner.pip_confirmada()->elegir_en_dialogo);
}

// No frame within the wait: said, and the item is left as it is.
TEST_F(CapturaPortal, SinImagenNoAjustaNada) {
    sin_imagen_ = true;
    ASSERT_TRUE(escaner.convertir_todas_las_ventanas());
    EXPECT_LINEAS_CONTIENEN(simulada::salida(), " La captura del portal no trajo imagen.");
    EXPECT_TRUE(recibidas("SetSceneItemTransform").empty());
    // The confirmation stands: the PiP window was sized, whatever OBS shows.
    EXPECT_TRUE(escaner.leer_estado_pip().confirmado());
}

}  // namespace

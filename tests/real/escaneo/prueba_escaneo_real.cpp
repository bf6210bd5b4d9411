// One real scan pass: real OBS Studio (from the bed, with the scene and the capture input made
// here), a real Chromium with a page and its video PiP window. The first suitable browser window
// in the list's order ends at three quarters of the screen, and OBS holds the capture item's
// 3-pixel crop and canvas-sized bounds; then the recording's two sweeps see and close it.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "obs/cliente_websocket.h"
#include "obs/hechos_obs.h"
#include "pip/conversor_pip.h"
#include "pip/presencia_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/comun/escaner_real.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

namespace fs = std::filesystem;
using obs::json;
using plataforma::Ventana;

using chromium_pip::Chromium;
using procesos_prueba::esperar_que;

bool en_blanco(const std::string& t) {
    for (unsigned char c : t) {
        if (!std::isspace(c)) return false;
    }
    return true;
}

// What the scanner should take: the first visible, non-minimised, titled browser window that
// is always on top.
std::optional<Ventana> primera_apta() {
    for (Ventana v : plataforma::enumerar_ventanas()) {
        try {
            if (!plataforma::es_visible(v) || plataforma::esta_minimizada(v)) continue;
            const std::string proceso =
                plataforma::nombre_ejecutable(plataforma::pid_de_ventana(v));
            if (!en_blanco(plataforma::titulo_ventana(v)) && hechos::es_navegador(proceso) &&
                plataforma::siempre_encima(v)) {
                return v;
            }
        } catch (const plataforma::ErrorPlataforma&) {
        }
    }
    return std::nullopt;
}

class EscaneoReal : public escaner_real::EscanerReal {
  protected:
    EscaneoReal() : EscanerReal("tamborel-escaneo", "escaneo-prueba") {}

    // The page's window, then its PiP window opened by a real click.
    Ventana abrir_pip() {
        std::string fallo;
        const std::optional<Ventana> pip = chromium_->pagina_y_pip(fallo);
        EXPECT_TRUE(pip) << fallo;
        return pip.value_or(0);
    }

    // The dedicated scene with the capture input pointed at the PiP window; its item id.
    long long preparar_escena(Ventana pip) {
        obs_->peticion("CreateScene", {{"sceneName", std::string(hechos_obs::SCENE_NAME)}});
        const std::string captura =  // OBS's own form, the window's title in its language
            hechos::valor_captura(pip, plataforma::titulo_ventana(pip), "", "chromium");
        const json r =
            obs_->peticion("CreateInput", {{"sceneName", std::string(hechos_obs::SCENE_NAME)},
                                           {"inputName", std::string(hechos_obs::SOURCE_NAME)},
                                           {"inputKind", hechos::TIPO_CAPTURA},
                                           {"inputSettings", {{hechos::CLAVE_CAPTURA, captura}}},
                                           {"sceneItemEnabled", true}});
        return r.at("sceneItemId").get<long long>();
    }
};

TEST_F(EscaneoReal, UnaPasadaTomaLaPrimeraVentanaYAjustaLaCaptura) {
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    const long long id = preparar_escena(pip);
    const std::optional<Ventana> esperada = primera_apta();
    ASSERT_TRUE(esperada.has_value());

    escaner_->cargar();
    EXPECT_TRUE(escaner_->convertir_todas_las_ventanas());

    const auto estado = escaner_->leer_estado_pip();
    EXPECT_TRUE(estado.confirmado());
    EXPECT_EQ(estado.hwnd, *esperada);
    const plataforma::Tamano pantalla = plataforma::tamano_pantalla();
    const auto objetivo = conversor_pip::calcular_pip_maximo(pantalla.ancho, pantalla.alto);
    const int nx = (pantalla.ancho - objetivo.ancho) / 2;
    plataforma::Rectangulo r;
    const bool llego = esperar_que(
        [&] {
            r = plataforma::rectangulo_ventana(*esperada);
            return r.izquierda == nx && r.arriba == 40 && r.ancho() == objetivo.ancho &&
                   r.alto() == objetivo.alto;
        },
        std::chrono::seconds(2));
    EXPECT_TRUE(llego) << "frame at (" << r.izquierda << ", " << r.arriba << ") " << r.ancho()
                       << "x" << r.alto();

    const json video = obs_->peticion("GetVideoSettings");
    const json t =
        obs_->peticion("GetSceneItemTransform",
                       {{"sceneName", std::string(hechos_obs::SCENE_NAME)}, {"sceneItemId", id}})
            .at("sceneItemTransform");
    for (const char* borde : {"cropTop", "cropBottom", "cropLeft", "cropRight"}) {
        EXPECT_EQ(t.at(borde).get<int>(), 3) << borde;
    }
    EXPECT_EQ(t.at("boundsType"), "OBS_BOUNDS_SCALE_OUTER");
    EXPECT_EQ(t.at("boundsAlignment").get<int>(), 0);
    EXPECT_EQ(t.at("boundsWidth").get<double>(), video.at("baseWidth").get<double>());
    EXPECT_EQ(t.at("boundsHeight").get<double>(), video.at("baseHeight").get<double>());

    // The next pass leaves the confirmed window alone.
    EXPECT_TRUE(escaner_->convertir_todas_las_ventanas());
    EXPECT_EQ(escaner_->leer_estado_pip().hwnd, *esperada);

    // Around a recording: the presence check sees the PiP window, the closing sweep closes it,
    // and the next pass starts over.
    EXPECT_TRUE(presencia_pip::pip_activo());
    presencia_pip::cerrar_ventanas_pip();
    EXPECT_TRUE(esperar_que([&] { return !plataforma::es_ventana(pip); }, std::chrono::seconds(10)))
        << "the PiP window is still open";
    EXPECT_TRUE(
        esperar_que([&] { return !presencia_pip::pip_activo(); }, std::chrono::seconds(10)));
}

}  // namespace

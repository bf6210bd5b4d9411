// Fitting the capture item to the canvas against a scripted OBS: the lines written and the
// requests sent, field by field, for each kind of answer.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "obs/hechos_obs.h"
#include "pip/conversor_pip.h"
#include "tests/unidad/pip/entorno_pip.h"

namespace {

const std::string SCENE_NAME{hechos_obs::SCENE_NAME};
const std::string SOURCE_NAME{hechos_obs::SOURCE_NAME};
using prueba_pip::json;

struct Peticion {
    std::string tipo;
    json datos;
};

using Items = std::vector<prueba::ObsSimulado::Item>;

struct CasoAjuste {
    std::string nombre;
    json video;
    std::vector<prueba::ObsSimulado::Item> items;
    bool con_escena = true;
    int transformacion_rechazada = 0;  // the n-th SetSceneItemTransform is refused
    std::vector<std::string> lineas;   // after the settings line, when there is one
    std::vector<Peticion> peticiones;  // after GetVideoSettings
    std::optional<json> lista_cruda;   // GetSceneItemList's answer, as OBS would not send it
};

const std::string SIN_CANVAS = " No se pudo detectar resolución de OBS. No se aplican bounds.";
const std::string ERROR_AJUSTE = " Error al aplicar recorte/canvas en OBS: *";

json base(int w, int h) { return {{"baseWidth", w}, {"baseHeight", h}, {"fpsNumerator", 30}}; }

Peticion lista() { return {"GetSceneItemList", {{"sceneName", SCENE_NAME}}}; }
Peticion recorte(int id) {
    return {"SetSceneItemTransform",
            {{"sceneName", SCENE_NAME},
             {"sceneItemId", id},
             {"sceneItemTransform",
              {{"cropTop", 3}, {"cropBottom", 3}, {"cropLeft", 3}, {"cropRight", 3}}}}};
}
Peticion limites(int id, int w, int h) {
    return {"SetSceneItemTransform",
            {{"sceneName", SCENE_NAME},
             {"sceneItemId", id},
             {"sceneItemTransform",
              {{"boundsType", "OBS_BOUNDS_SCALE_OUTER"},
               {"boundsAlignment", 0},
               {"boundsWidth", w},
               {"boundsHeight", h}}}}};
}
std::string linea_recorte(int id) {
    return " Recorte aplicado al ITEM '" + SOURCE_NAME + "' (ID " + std::to_string(id) + ").";
}
std::string linea_ajuste(const std::string& tamano) {
    return " Fuente '" + SOURCE_NAME + "' ajustada al canvas OBS " + tamano + ".";
}

// Failures name the case, not its bytes.
void PrintTo(const CasoAjuste& caso, std::ostream* os) { *os << caso.nombre; }

std::vector<CasoAjuste> casos() {
    const auto captura = prueba_pip::item(SCENE_NAME, SOURCE_NAME, 7);
    return {
        {"canvas_base_1920x1080",
         json({{"baseWidth", 1920},
               {"baseHeight", 1080},
               {"outputWidth", 1280},
               {"outputHeight", 720}}),
         Items{captura},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080", linea_recorte(7), linea_ajuste("1920x1080")},
         {lista(), recorte(7), limites(7, 1920, 1080)},
         std::nullopt},
        {"sin_base_usa_la_salida",
         json({{"outputWidth", 1280}, {"outputHeight", 720}}),
         Items{captura},
         true,
         0,
         {" Canvas OBS detectado → 1280x720", linea_recorte(7), linea_ajuste("1280x720")},
         {lista(), recorte(7), limites(7, 1280, 720)},
         std::nullopt},
        {"base_sin_alto_usa_la_salida",
         json({{"baseWidth", 1920}, {"outputWidth", 1280}, {"outputHeight", 720}}),
         Items{captura},
         true,
         0,
         {" Canvas OBS detectado → 1280x720", linea_recorte(7), linea_ajuste("1280x720")},
         {lista(), recorte(7), limites(7, 1280, 720)},
         std::nullopt},
        {"tamano_en_coma_flotante_se_trunca",
         json({{"baseWidth", 1600.0}, {"baseHeight", 900.0}}),
         Items{captura},
         true,
         0,
         {" Canvas OBS detectado → 1600x900", linea_recorte(7), linea_ajuste("1600x900")},
         {lista(), recorte(7), limites(7, 1600, 900)},
         std::nullopt},
        {"ancho_cero_no_es_canvas",
         base(0, 1080),
         Items{captura},
         true,
         0,
         {SIN_CANVAS},
         {},
         std::nullopt},
        {"sin_tamano_alguno",
         json({{"fpsNumerator", 30}}),
         Items{captura},
         true,
         0,
         {SIN_CANVAS},
         {},
         std::nullopt},
        {"tamano_que_no_es_numero",
         json({{"baseWidth", "ancho"}, {"baseHeight", 1080}}),
         Items{captura},
         true,
         0,
         {" Error al obtener canvas OBS: *", SIN_CANVAS},
         {},
         std::nullopt},
        {"la_fuente_dos_veces_solo_la_primera",
         base(1920, 1080),
         Items{prueba_pip::item(SCENE_NAME, "Otra fuente", 2),
               prueba_pip::item(SCENE_NAME, SOURCE_NAME, 4),
               prueba_pip::item(SCENE_NAME, SOURCE_NAME, 9)},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080", linea_recorte(4), linea_ajuste("1920x1080")},
         {lista(), recorte(4), limites(4, 1920, 1080)},
         std::nullopt},
        {"sin_la_fuente_otra_capitalizacion",
         base(1920, 1080),
         Items{prueba_pip::item(SCENE_NAME, "captura de ventana tamborel", 3)},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080",
          " No se encontró la fuente " + SOURCE_NAME + " en la escena " + SCENE_NAME},
         {lista()},
         std::nullopt},
        {"sin_la_escena",
         base(1920, 1080),
         Items{},
         false,
         0,
         {" Canvas OBS detectado → 1920x1080", ERROR_AJUSTE},
         {lista()},
         std::nullopt},
        {"tamano_fuera_de_rango",
         json({{"baseWidth", 1e12}, {"baseHeight", 1080}}),
         Items{captura},
         true,
         0,
         {" Error al obtener canvas OBS: *", SIN_CANVAS},
         {},
         std::nullopt},
        {"elemento_sin_sourceName",
         base(1920, 1080),
         Items{},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080", ERROR_AJUSTE},
         {lista()},
         json({{"sceneItems", json::array({{{"sceneItemId", 1}}})}})},
        {"la_fuente_sin_sceneItemId",
         base(1920, 1080),
         Items{},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080", ERROR_AJUSTE},
         {lista()},
         json({{"sceneItems", json::array({{{"sourceName", SOURCE_NAME}}})}})},
        {"lo_que_sigue_a_la_fuente_no_se_mira",
         base(1920, 1080),
         Items{prueba_pip::item(SCENE_NAME, SOURCE_NAME, 5)},
         true,
         0,
         {" Canvas OBS detectado → 1920x1080", linea_recorte(5), linea_ajuste("1920x1080")},
         {lista(), recorte(5), limites(5, 1920, 1080)},
         json({{"sceneItems",
                json::array({{{"sourceName", SOURCE_NAME}, {"sceneItemId", 5}}, {{"otro", 1}}})}})},
        {"segunda_transformacion_rechazada",
         base(1920, 1080),
         Items{captura},
         true,
         2,
         {" Canvas OBS detectado → 1920x1080", linea_recorte(7), ERROR_AJUSTE},
         {lista(), recorte(7), limites(7, 1920, 1080)},
         std::nullopt},
    };
}

class Ajuste : public prueba_pip::EntornoPip, public testing::WithParamInterface<CasoAjuste> {};

TEST_P(Ajuste, LineasYPeticiones) {
    const CasoAjuste& caso = GetParam();
    obs_falso.con_obs([&](prueba::ObsSimulado& o) {
        o.video = caso.video;
        o.items = caso.items;
        if (!caso.con_escena) o.escenas.clear();
    });
    auto transformaciones = std::make_shared<std::atomic<int>>(0);
    obs_falso.interceptar(
        [caso, transformaciones](const std::string& tipo,
                                 const json&) -> std::optional<prueba::Respuesta> {
            if (tipo == "GetSceneItemList" && caso.lista_cruda) {
                return prueba::Respuesta{100, "", *caso.lista_cruda};
            }
            if (tipo == "SetSceneItemTransform" &&
                ++*transformaciones == caso.transformacion_rechazada) {
                return prueba::Respuesta{402, "boundsWidth fuera de rango", nullptr};
            }
            return std::nullopt;
        });
    obs::OpcionesCliente opciones;
    opciones.host = "127.0.0.1";
    opciones.puerto = obs_falso.puerto();
    opciones.password = prueba_pip::CLAVE;
    obs::ClienteWebSocket cliente(opciones);

    conversor_pip::aplicar_recorte_y_canvas_obs(cliente);

    std::vector<std::string> esperadas{" get_video_settings() → " + caso.video.dump()};
    esperadas.insert(esperadas.end(), caso.lineas.begin(), caso.lineas.end());
    EXPECT_LINEAS(simulada::salida(), esperadas);

    const auto recibidas = obs_falso.servidor().peticiones();
    ASSERT_EQ(recibidas.size(), caso.peticiones.size() + 1);
    EXPECT_EQ(recibidas[0].tipo, "GetVideoSettings");
    for (std::size_t i = 0; i < caso.peticiones.size(); ++i) {
        EXPECT_EQ(recibidas[i + 1].tipo, caso.peticiones[i].tipo) << i;
        EXPECT_EQ(recibidas[i + 1].datos, caso.peticiones[i].datos) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Respuestas, Ajuste, testing::ValuesIn(casos()),
                         [](const auto& caso) { return caso.param.nombre; });

// A refused or lost GetVideoSettings: no settings line, the failure, then the no-canvas line.
class AjusteSinAjustes : public prueba_pip::EntornoPip {
  protected:
    void fitting_con(const std::function<prueba::Respuesta()>& respuesta) {
        obs_falso.interceptar(
            [respuesta](const std::string&, const json&) -> std::optional<prueba::Respuesta> {
                return respuesta();
            });
        obs::OpcionesCliente opciones;
        opciones.host = "127.0.0.1";
        opciones.puerto = obs_falso.puerto();
        opciones.password = prueba_pip::CLAVE;
        opciones.tiempo_peticion = std::chrono::milliseconds{300};
        obs::ClienteWebSocket cliente(opciones);
        conversor_pip::aplicar_recorte_y_canvas_obs(cliente);
        EXPECT_LINEAS(simulada::salida(), {" Error al obtener canvas OBS: *", SIN_CANVAS});
        EXPECT_EQ(tipos_recibidos(), std::vector<std::string>{"GetVideoSettings"});
    }
};

TEST_F(AjusteSinAjustes, PeticionRechazada) {
    fitting_con([] { return prueba::Respuesta{207, "OBS no está listo", nullptr}; });
}

TEST_F(AjusteSinAjustes, ConexionCortada) {
    fitting_con([] {
        prueba::Respuesta r;
        r.cerrar_con = 1001;
        return r;
    });
}

TEST_F(AjusteSinAjustes, SinRespuesta) {
    fitting_con([] {
        prueba::Respuesta r;
        r.silencio = true;
        return r;
    });
}

// Fitting twice sends the same absolute values: nothing accumulates.
using AjusteRepetido = prueba_pip::EntornoPip;
TEST_F(AjusteRepetido, DaLoMismo) {
    obs::OpcionesCliente opciones;
    opciones.host = "127.0.0.1";
    opciones.puerto = obs_falso.puerto();
    opciones.password = prueba_pip::CLAVE;
    obs::ClienteWebSocket cliente(opciones);
    conversor_pip::aplicar_recorte_y_canvas_obs(cliente);
    const json primera = obs_falso.copia().items.at(0).transformacion;
    conversor_pip::aplicar_recorte_y_canvas_obs(cliente);
    EXPECT_EQ(obs_falso.copia().items.at(0).transformacion, primera);
    EXPECT_EQ(primera.value("cropLeft", -1), 3);
    EXPECT_EQ(primera.value("boundsWidth", -1), 1920);
}

}  // namespace

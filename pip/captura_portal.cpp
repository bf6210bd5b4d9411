/*
 * Gets a portal-captured window's picture into OBS and fits it to the canvas. apuntar runs the
 * steps in a fixed order: remake the input, switch collections and back, find the scene item, poll
 * until it reports a size, then crop and scale it. The item id and picture size pass from step to
 * step as values, and nothing is kept between calls. A step that fails ends the run with ajustada
 * still false. es_captura_portal stands apart and only asks OBS for the input's kind.
 */
#include "pip/captura_portal.h"

#include <algorithm>
#include <string>

#include "obs/hechos_obs.h"
#include "pip/conversor_pip.h"

namespace captura_portal {

namespace {

using obs::json;

const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string FUENTE{hechos_obs::SOURCE_NAME};
const std::string COLECCION_CAMBIO{hechos_obs::COLECCION_CAMBIO};
// The pause between two polls of the picture size in esperar_imagen.
constexpr std::chrono::milliseconds PASO{100};

void linea(const std::string& texto) { plataforma::escribir_linea(texto); }

// The input is made anew: a PipeWire capture keeps its portal session for as long as it
// lives, and OBS asks the portal only when it creates one.
void rehacer_entrada(obs::ClienteWebSocket& c) {
    try {
        // Only a request that OBS refuses is passed over here; other failures, such as a lost
        // connection reported by another exception type, leave the function and end apuntar's run.
        c.peticion("RemoveInput", {{"inputName", FUENTE}});
    } catch (const obs::ErrorPeticion&) {
        // Not there (the user removed it): it is created all the same.
    }
    c.peticion("CreateInput", {{"sceneName", ESCENA},
                               {"inputName", FUENTE},
                               {"inputKind", std::string(hechos_obs::TIPO_CAPTURA_PORTAL)},
                               {"inputSettings",
                                {{std::string(hechos_obs::CLAVE_TOKEN_PORTAL), ""},
                                 {std::string(hechos_obs::CLAVE_CURSOR_PORTAL), false}}},
                               {"sceneItemEnabled", true}});
}

// Away to the program's own collection (made the first time: OBS switches to a collection it
// creates) and back to the user's, each switch waited for by OBS's answer.
void cambiar_coleccion_y_volver(obs::ClienteWebSocket& c) {
    const json lista = c.peticion("GetSceneCollectionList");
    // Read before any switch, as it is the only record of where to return. If the answer lacks
    // this key, at() throws while the user's collection is still the current one.
    const std::string actual = lista.at("currentSceneCollectionName").get<std::string>();
    const json& todas = lista.at("sceneCollections");
    const bool existe = std::find(todas.begin(), todas.end(), COLECCION_CAMBIO) != todas.end();
    if (existe) {
        c.peticion("SetCurrentSceneCollection", {{"sceneCollectionName", COLECCION_CAMBIO}});
    } else {
        c.peticion("CreateSceneCollection", {{"sceneCollectionName", COLECCION_CAMBIO}});
    }
    // The return must be done before id_item runs, because the scene and the input were made in
    // the user's collection.
    c.peticion("SetCurrentSceneCollection", {{"sceneCollectionName", actual}});
}

// Nothing when the answer carries no whole-number id; a refused request throws instead, and
// apuntar logs it.
std::optional<long long> id_item(obs::ClienteWebSocket& c) {
    const json r = c.peticion("GetSceneItemId", {{"sceneName", ESCENA}, {"sourceName", FUENTE}});
    const auto id = r.find("sceneItemId");
    if (id == r.end() || !id->is_number_integer()) return std::nullopt;
    return id->get<long long>();
}

struct Tamano {
    int ancho = 0;
    int alto = 0;
};

// The capture's picture size once its frames come: OBS reports 0x0 until then.
std::optional<Tamano> esperar_imagen(obs::ClienteWebSocket& c, long long id,
                                     std::chrono::milliseconds espera) {
    // The limit is tested after each reading, so the size is asked for at least once even with no
    // time to wait, and the last request may end a little past the limit.
    const auto limite = plataforma::ahora() + espera;
    while (true) {
        const json t =
            c.peticion("GetSceneItemTransform", {{"sceneName", ESCENA}, {"sceneItemId", id}})
                .at("sceneItemTransform");
        // A missing size counts as 0, the same as no picture yet, so polling goes on. Fractions
        // are cut off: 1279.6 becomes 1279.
        const int ancho = static_cast<int>(t.value("sourceWidth", 0.0));
        const int alto = static_cast<int>(t.value("sourceHeight", 0.0));
        if (ancho > 0 && alto > 0) return Tamano{ancho, alto};
        if (plataforma::ahora() >= limite) return std::nullopt;
        plataforma::dormir(PASO);
    }
}

// Crops only the top and left, where the band lies, and sets all four sides so that no earlier
// crop remains. The outer scale keeps the aspect ratio and fills the whole canvas, so a picture of
// another shape overflows it on one axis; alignment 0 centres it.
void ajustar(obs::ClienteWebSocket& c, long long id, const Recorte& r,
             const conversor_pip::Canvas& canvas) {
    c.peticion("SetSceneItemTransform", {{"sceneName", ESCENA},
                                         {"sceneItemId", id},
                                         {"sceneItemTransform",
                                          {{"cropTop", r.arriba},
                                           {"cropLeft", r.izquierda},
                                           {"cropBottom", 0},
                                           {"cropRight", 0},
                                           {"boundsType", "OBS_BOUNDS_SCALE_OUTER"},
                                           {"boundsAlignment", 0},
                                           {"boundsWidth", canvas.ancho},
                                           {"boundsHeight", canvas.alto}}}});
}

}  // namespace

// The excess height goes to the top and the excess width to the left, in the order of Recorte's
// fields. A 1000x640 picture of a 960x600 window gives 40 and 40; a 900x640 one gives 40 and 0,
// since max stops a negative crop.
Recorte recorte_para(int ancho_fuente, int alto_fuente, const plataforma::Rectangulo& ventana) {
    return {std::max(0, alto_fuente - ventana.alto()), std::max(0, ancho_fuente - ventana.ancho())};
}

// Nothing covers every failure alike, from a refused request to an answer without a text
// inputKind, so a caller must tell it apart from false, which means another kind of input.
std::optional<bool> es_captura_portal(obs::ClienteWebSocket& c) {
    try {
        const json r = c.peticion("GetInputSettings", {{"inputName", FUENTE}});
        const auto tipo = r.find("inputKind");
        if (tipo == r.end() || !tipo->is_string()) return std::nullopt;
        return tipo->get<std::string>() == hechos_obs::TIPO_CAPTURA_PORTAL;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// All the work after the first line of log sits in one try block, so a failure at any step is
// logged and the result returned still tells who chooses the window.
Resultado apuntar(obs::ClienteWebSocket& c, plataforma::Ventana ventana,
                  bool elegida_por_programa) {
    Resultado r;
    r.elegida_por_programa = elegida_por_programa;
    linea(r.elegida_por_programa
              ? " Captura por el portal: la ventana PiP se elige sola."
              : " Captura por el portal: elija la ventana PiP en el diálogo del sistema.");
    try {
        rehacer_entrada(c);
        cambiar_coleccion_y_volver(c);
        linea(" Fuente '" + FUENTE + "' creada como captura del portal.");
        // Looked up afresh on each run, since the remade input has a new scene item.
        const auto id = id_item(c);
        if (!id) {
            linea(" No se encontró la fuente " + FUENTE + " en la escena " + ESCENA);
            return r;
        }
        const auto imagen = esperar_imagen(c, *id,
                                           r.elegida_por_programa
                                               ? std::chrono::milliseconds(ESPERA_FOTOGRAMAS)
                                               : std::chrono::milliseconds(ESPERA_ELECCION_MANUAL));
        if (!imagen) {
            linea(" La captura del portal no trajo imagen.");
            return r;
        }
        const auto canvas = conversor_pip::obtener_canvas_obs(c);
        // A canvas with a zero side would give bounds of no size, so the item is left as it was
        // created.
        if (!canvas || canvas->ancho == 0 || canvas->alto == 0) {
            linea(" No se pudo detectar resolución de OBS. No se aplican bounds.");
            return r;
        }
        // The window is measured only now, after the wait for the picture, so that a size it took
        // meanwhile is the one compared with the picture.
        const Recorte recorte =
            recorte_para(imagen->ancho, imagen->alto, plataforma::rectangulo_ventana(ventana));
        ajustar(c, *id, recorte, *canvas);
        linea(" Captura del portal " + std::to_string(imagen->ancho) + "x" +
              std::to_string(imagen->alto) + ", recorte arriba " + std::to_string(recorte.arriba) +
              " e izquierda " + std::to_string(recorte.izquierda) + ", ajustada al canvas.");
        // Reached only when ajustar has returned without throwing, that is, when OBS accepted the
        // transform.
        r.ajustada = true;
    } catch (const std::exception& e) {
        linea(std::string(" Error al apuntar la captura del portal: ") + e.what());
    }
    return r;
}

}  // namespace captura_portal

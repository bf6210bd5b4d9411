#include "pip/escena_grabacion.h"

#include <stdexcept>

#include "config/errores_json.h"
#include "obs/hechos_obs.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace escena_grabacion {

namespace {

using obs::json;

const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string FUENTE{hechos_obs::SOURCE_NAME};
// obs-websocket's code for a source or scene that does not exist.
constexpr int NO_ENCONTRADO = 600;

void linea(const std::string& texto) { plataforma::escribir_linea(texto); }

bool tiene_escena(const json& lista) {
    for (const json& e : lista.value("scenes", json::array())) {
        if (e.is_object() && e.value("sceneName", "") == ESCENA) return true;
    }
    return false;
}

// Our capture's item in our scene, or nothing.
std::optional<json> item_captura(obs::ClienteWebSocket& c) {
    const json r = c.peticion("GetSceneItemList", {{"sceneName", ESCENA}});
    for (const json& i : r.value("sceneItems", json::array())) {
        if (i.is_object() && i.value("sourceName", "") == FUENTE) return i;
    }
    return std::nullopt;
}

// Whether OBS holds an input of that name anywhere (the user may have taken it out of our
// scene only): it answers 600 for one that does not exist.
bool existe_entrada(obs::ClienteWebSocket& c) {
    try {
        c.peticion("GetInputSettings", {{"inputName", FUENTE}});
        return true;
    } catch (const obs::ErrorPeticion& e) {
        if (e.tipo() == obs::ErrorPeticion::Tipo::rechazada && e.codigo() == NO_ENCONTRADO) {
            return false;
        }
        throw;
    }
}

// Our capture in our scene, shown: put back whatever of it the user removed or hid. `valor` is
// the capture's value for the confirmed window, which a new input is created with.
void asegurar_captura(obs::ClienteWebSocket& c, const std::string& valor) {
    const std::optional<json> item = item_captura(c);
    if (!item) {
        if (existe_entrada(c)) {
            c.peticion("CreateSceneItem",
                       {{"sceneName", ESCENA}, {"sourceName", FUENTE}, {"sceneItemEnabled", true}});
            linea(" La captura '" + FUENTE + "' no estaba en la escena '" + ESCENA +
                  "': se añadió de nuevo.");
        } else {
            c.peticion("CreateInput", {{"sceneName", ESCENA},
                                       {"inputName", FUENTE},
                                       {"inputKind", hechos::TIPO_CAPTURA},
                                       {"inputSettings", {{hechos::CLAVE_CAPTURA, valor}}},
                                       {"sceneItemEnabled", true}});
            linea(" La captura '" + FUENTE + "' no estaba en OBS: se creó de nuevo.");
        }
        return;
    }
    const auto habilitado = item->find("sceneItemEnabled");
    if (habilitado != item->end() && habilitado->is_boolean() && !habilitado->get<bool>()) {
        c.peticion("SetSceneItemEnabled", {{"sceneName", ESCENA},
                                           {"sceneItemId", item->at("sceneItemId")},
                                           {"sceneItemEnabled", true}});
        linea(" La captura '" + FUENTE + "' estaba oculta: se mostró de nuevo.");
    }
}

std::string escena_actual(obs::ClienteWebSocket& c) {
    return c.peticion("GetCurrentProgramScene").value("currentProgramSceneName", "");
}

void hacer_actual(obs::ClienteWebSocket& c, const std::string& antes) {
    if (antes == ESCENA) return;
    c.peticion("SetCurrentProgramScene", {{"sceneName", ESCENA}});
    linea(" Escena '" + ESCENA + "' puesta como actual (era '" + antes + "').");
    const std::string despues = escena_actual(c);
    if (despues != ESCENA) {
        throw std::runtime_error("OBS sigue en la escena '" + despues + "'");
    }
}

Resultado fallido(const std::string& por_que, bool reintentable) {
    linea(" No se pudo preparar la escena de grabación: " + por_que);
    return Resultado{false, por_que, reintentable};
}

}  // namespace

Resultado preparar(obs::ClienteWebSocket& c, const conversor_pip::PipConfirmada& pip) {
    try {
        // Read first: the window may have gone since it was confirmed, and nothing is
        // changed in OBS for a window that is not there.
        const std::string valor = hechos::valor_captura(
            pip.ventana, pip.titulo, plataforma::instancia_ventana(pip.ventana), pip.proceso);
        const json escenas = c.peticion("GetSceneList");
        if (!tiene_escena(escenas)) {
            c.peticion("CreateScene", {{"sceneName", ESCENA}});
            linea(" La escena '" + ESCENA + "' no estaba en OBS: se creó de nuevo.");
        }
        asegurar_captura(c, valor);
        c.peticion("SetInputSettings", {{"inputName", FUENTE},
                                        {"inputSettings", {{hechos::CLAVE_CAPTURA, valor}}},
                                        {"overlay", true}});
        conversor_pip::aplicar_recorte_y_canvas_obs(c);
        hacer_actual(c, escenas.value("currentProgramSceneName", ""));
        return Resultado{true, "", false};
    } catch (const obs::ErrorPeticion& e) {
        return fallido(e.what(), e.tipo() != obs::ErrorPeticion::Tipo::rechazada);
    } catch (const plataforma::ErrorPlataforma& e) {
        return fallido(e.what(), false);
    } catch (const nlohmann::json::exception& e) {
        // By kind and position only: its own text may quote what OBS sent.
        return fallido(errores_json::describir(e), false);
    } catch (const std::exception& e) {
        return fallido(e.what(), false);
    }
}

std::optional<std::string> escena_ajena(const obs::Evento& evento) {
    if (evento.tipo != "CurrentProgramSceneChanged") return std::nullopt;
    const auto nombre = evento.datos.find("sceneName");
    if (nombre == evento.datos.end() || !nombre->is_string()) return std::nullopt;
    const std::string escena = nombre->get<std::string>();
    if (escena == ESCENA) return std::nullopt;
    return escena;
}

}  // namespace escena_grabacion

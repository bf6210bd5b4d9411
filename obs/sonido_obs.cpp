/*
 * Works out how OBS can record one program's sound and sends the requests that create or remove
 * the sound input and mute or restore the global sources. Nothing is remembered between calls: the
 * caller reads the mute states with leer_globales before silenciar, keeps that list and hands it
 * to restaurar afterwards. Request errors reach the caller, except that a NO_ENCONTRADO rejection
 * counts as success when removing, when waiting for the name and when restoring, and that
 * restaurar returns its failures as a list.
 */
#include "obs/sonido_obs.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "obs/hechos_obs.h"
#include "plataforma/plataforma.h"

namespace sonido_obs {

namespace {

using obs::json;

const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string CAPTURA{hechos_obs::SOURCE_NAME};
const std::string FUENTE{FUENTE_SONIDO};
// Where GetSpecialInputs names OBS's global audio sources.
const char* const GLOBALES[] = {"desktop1", "desktop2", "mic1", "mic2", "mic3", "mic4"};
constexpr int NO_ENCONTRADO = 600;
// With PASO_NOMBRE this bounds the wait for a freed name: 60 pauses of 50 ms, about 3 seconds plus
// the requests' own time.
constexpr int ESPERAS_NOMBRE = 60;
constexpr auto PASO_NOMBRE = std::chrono::milliseconds(50);

// The type is checked first because the code counts only when OBS itself rejected the request, not
// when the request failed in some other way.
bool codigo(const obs::ErrorPeticion& e, int c) {
    return e.tipo() == obs::ErrorPeticion::Tipo::rechazada && e.codigo() == c;
}

// "30.1.2" as (30, 1); a part that is no number reads 0.
std::pair<int, int> mayor_menor(const std::string& version) {
    std::istringstream partes(version);
    int mayor = 0, menor = 0;
    char punto = 0;
    partes >> mayor >> punto >> menor;
    return {mayor, menor};
}

}  // namespace

Aplicacion sonido_de_aplicacion(const std::string& version, const std::vector<std::string>& tipos) {
    if (std::find(tipos.begin(), tipos.end(), TIPO_APLICACION) == tipos.end()) {
        return Aplicacion::ninguna;
    }
    // An empty version reads as (0, 0) and so picks the separate input. 30.0.2 gives entrada,
    // while 30.1.0 and 31.0.0 give captura.
    const auto [mayor, menor] = mayor_menor(version);
    return mayor > 30 || (mayor == 30 && menor >= 1) ? Aplicacion::captura : Aplicacion::entrada;
}

bool tipos_de_windows(const std::vector<std::string>& tipos) {
    return std::find(tipos.begin(), tipos.end(), "wasapi_output_capture") != tipos.end();
}

// A reply without an inputKinds array gives an empty list, which sonido_de_aplicacion reads as
// ninguna and tipos_de_windows as false.
std::vector<std::string> tipos_de_entrada(const Peticion& p) {
    const json r = p("GetInputKindList", json::object());
    std::vector<std::string> tipos;
    if (r.contains("inputKinds") && r["inputKinds"].is_array()) {
        for (const auto& t : r["inputKinds"]) {
            if (t.is_string()) tipos.push_back(t.get<std::string>());
        }
    }
    return tipos;
}

std::string version_obs(const Peticion& p) {
    const json r = p("GetVersion", json::object());
    return r.contains("obsVersion") && r["obsVersion"].is_string()
               ? r["obsVersion"].get<std::string>()
               : std::string();
}

void poner_fuente_sonido(const Peticion& p, const std::string& tipo, const json& ajustes) {
    quitar_fuente_sonido(p);
    // OBS frees an input's name only once the removed source is destroyed, a moment after it
    // answers: the new one is made once the name is free.
    for (int i = 0; i < ESPERAS_NOMBRE; ++i) {
        try {
            // The settings are asked for only to see whether the name still exists: an answer
            // means wait again, NO_ENCONTRADO means it is free. If every try runs out, CreateInput
            // is sent all the same and its error reaches the caller.
            p("GetInputSettings", json{{"inputName", FUENTE}});
        } catch (const obs::ErrorPeticion& e) {
            if (codigo(e, NO_ENCONTRADO)) break;
            throw;
        }
        plataforma::dormir(PASO_NOMBRE);
    }
    p("CreateInput", json{{"sceneName", ESCENA},
                          {"inputName", FUENTE},
                          {"inputKind", tipo},
                          {"inputSettings", ajustes},
                          {"sceneItemEnabled", true}});
}

void quitar_fuente_sonido(const Peticion& p) {
    try {
        p("RemoveInput", json{{"inputName", FUENTE}});
    } catch (const obs::ErrorPeticion& e) {
        if (!codigo(e, NO_ENCONTRADO)) throw;
    }
}

void audio_de_captura(const Peticion& p, bool activo) {
    p("SetInputSettings", json{{"inputName", CAPTURA},
                               {"inputSettings", {{std::string(CLAVE_AUDIO_CAPTURA), activo}}},
                               {"overlay", true}});
}

std::vector<Silencio> leer_globales(const Peticion& p) {
    const json r = p("GetSpecialInputs", json::object());
    std::vector<Silencio> fuentes;
    for (const char* clave : GLOBALES) {
        if (!r.contains(clave) || !r[clave].is_string()) continue;
        const std::string nombre = r[clave].get<std::string>();
        if (nombre.empty()) continue;
        const json m = p("GetInputMute", json{{"inputName", nombre}});
        fuentes.push_back({nombre, m.value("inputMuted", false)});
    }
    return fuentes;
}

void silenciar(const Peticion& p, const std::vector<Silencio>& fuentes) {
    for (const auto& f : fuentes) {
        p("SetInputMute", json{{"inputName", f.fuente}, {"inputMuted", true}});
    }
}

// One failure doesn't stop the rest. A returned entry keeps its original mute state, so the list
// can be passed in again later.
std::vector<Silencio> restaurar(const Peticion& p, const std::vector<Silencio>& fuentes) {
    std::vector<Silencio> pendientes;
    for (const auto& f : fuentes) {
        try {
            p("SetInputMute", json{{"inputName", f.fuente}, {"inputMuted", f.silenciada}});
        } catch (const obs::ErrorPeticion& e) {
            if (!codigo(e, NO_ENCONTRADO)) pendientes.push_back(f);
        } catch (const std::exception&) {
            pendientes.push_back(f);  // no connection to OBS now
        }
    }
    return pendientes;
}

}  // namespace sonido_obs

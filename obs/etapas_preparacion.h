// The stages that OBS's preparation goes through, as it reports them from the thread it runs
// on, the short line that tells the user which one it is in, and how a stage failed: its
// cause, whether trying again can help, and the text that tells the user. The preparation
// knows nothing of how either is shown: the entry puts the line on the splash.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace etapas_preparacion {

enum class Etapa {
    configurando,           // the server's settings are being rewritten
    abriendo_obs,           // OBS has been started and is being minimised as it appears
    esperando_websocket,    // one try of the port wait
    esperando_listo,        // one try of the wait for OBS to answer
    preparando_escena,      // the dedicated scene and its capture input
    primera_configuracion,  // the scene was new: OBS is being closed for the hand-off
    abriendo_video          // the configuration video is being opened
};

// One stage entered; the two waits also say which try of how many has begun.
struct AvisoEtapa {
    Etapa etapa = Etapa::configurando;
    int intento = 0;   // from 1; 0 for a stage without tries
    int intentos = 0;  // tries of the wait at most
    friend bool operator==(const AvisoEtapa&, const AvisoEtapa&) = default;
};

// Called on the preparation's thread as each stage begins; it must not throw.
using InformeEtapas = std::function<void(const AvisoEtapa&)>;

// The stage's line in the user's language, from the text catalogue, with the try numbers
// put in; empty for a language without texts.
std::string texto_etapa(const AvisoEtapa& aviso);

// Why a preparation ended without OBS ready for the panel.
enum class Causa {
    ninguna,
    lanzamiento,       // OBS's executable could not be started
    puerto,            // OBS's server port never opened
    obs_ajeno,         // OBS ran before with other WebSocket settings: only the user can fix it
    conexion,          // the client could not connect or was refused its identification
    conexion_perdida,  // OBS closed the connection while it was being waited for
    no_listo,          // OBS answered none of the readiness requests
    peticion,          // a request of the scene's set-up failed
    cierre_obs,        // OBS could not be closed for the first configuration's hand-off
    sistema            // the system failed the preparation (a file, a process)
};

// How a stage (or the whole preparation) came out: ok, or its cause, whether trying again
// (a new start of the program, once the user has looked) can help, and the failure told in
// the user's language.
struct ResultadoEtapa {
    bool ok = true;
    bool reintentable = false;
    Causa causa = Causa::ninguna;
    std::string texto;  // empty when ok

    explicit operator bool() const { return ok; }
    static ResultadoEtapa exito() { return {}; }
    // The cause's text from the catalogue, with `valores` ({"host", ...}) put in for its
    // marks ("{host}"), and whether a retry can help as the cause says, unless `reintentable`
    // says otherwise (a refused password is not helped by a retry; a connection timed out is).
    static ResultadoEtapa fallo(Causa causa, const std::map<std::string, std::string>& valores = {},
                                std::optional<bool> reintentable = std::nullopt);
    friend bool operator==(const ResultadoEtapa&, const ResultadoEtapa&) = default;
};

}  // namespace etapas_preparacion

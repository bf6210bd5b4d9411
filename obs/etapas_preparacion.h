// The stages that OBS's preparation goes through, as it reports them while it blocks the
// program's only thread, and the short line that tells the user which one it is in. The
// preparation knows nothing of how the line is shown: the entry puts it on the splash.
#pragma once

#include <functional>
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

}  // namespace etapas_preparacion

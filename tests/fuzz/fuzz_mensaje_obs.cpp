// Any text OBS may send or write: read as an obs-websocket message, the interpretation never
// crashes, and what it says hangs together (a response only for the awaited id, a protocol
// error with a reason); what the panel then reads of its events and answers (its record state)
// and of its log (why a recording failed) never crashes either, and says only what was there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "obs/cliente_websocket.h"
#include "obs/estado_grabacion.h"
#include "obs/registro_obs.h"

namespace {

void leer_como_mensaje(const std::string& texto) {
    for (const std::string id : {"", "1", "7"}) {
        const obs::Mensaje m = obs::interpretar_mensaje(texto, id);
        if (m.tipo == obs::Mensaje::Tipo::respuesta && (id.empty() || !m.datos.is_object()))
            std::abort();
        if (m.tipo == obs::Mensaje::Tipo::error_protocolo && m.comentario.empty()) std::abort();
        if (m.tipo == obs::Mensaje::Tipo::evento) {
            const auto cambio = estado_grabacion::leer_evento({m.tipo_evento, m.datos});
            if (cambio && m.tipo_evento != "RecordStateChanged") std::abort();
            const auto archivo = estado_grabacion::leer_archivo_nuevo({m.tipo_evento, m.datos});
            if (archivo && (m.tipo_evento != "RecordFileChanged" || archivo->empty())) std::abort();
        }
        if (m.tipo == obs::Mensaje::Tipo::respuesta) {
            const auto estado = estado_grabacion::leer_estado(m.datos);
            if (estado.activa && !m.datos.contains("outputActive")) std::abort();
        }
    }
}

void leer_como_registro(const std::string& texto) {
    const auto motivo = registro_obs::motivo_en(texto);
    // OBS's own words, one line of the text, no line break kept.
    if (motivo && (motivo->linea.empty() || texto.find(motivo->linea) == std::string::npos ||
                   motivo->linea.find('\n') != std::string::npos))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);
    leer_como_mensaje(texto);
    leer_como_registro(texto);
    return 0;
}

// Any text an obs-websocket server may send: the interpretation never crashes, and what it
// says hangs together (a response only for the awaited id, a protocol error with a reason).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "obs/cliente_websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);
    for (const std::string id : {"", "1", "7"}) {
        const obs::Mensaje m = obs::interpretar_mensaje(texto, id);
        if (m.tipo == obs::Mensaje::Tipo::respuesta && (id.empty() || !m.datos.is_object()))
            std::abort();
        if (m.tipo == obs::Mensaje::Tipo::error_protocolo && m.comentario.empty()) std::abort();
    }
    return 0;
}

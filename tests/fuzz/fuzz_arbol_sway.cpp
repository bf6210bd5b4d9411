// Any text a compositor on sway's socket may send: read as a tree, an output list, a command's
// result or a window event, the reading never crashes nor recurses with the input's depth, and
// what it gives hangs together (a window has a shell, a chosen screen has a size, an event
// names a container).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plataforma/linux/arbol_sway.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string texto(reinterpret_cast<const char*>(datos), largo);
    if (const auto ventanas = sway::leer_arbol(texto)) {
        for (const sway::VentanaSway& v : *ventanas) {
            if (v.shell.empty()) std::abort();
            if (v.pid && *v.pid <= 0) std::abort();
            // Sizes from the reply fit an int, and so do their corners.
            (void)v.rectangulo.ancho();
            (void)v.rectangulo.alto();
            (void)sway::criterio(v.id);
        }
    }
    if (const auto salidas = sway::leer_salidas(texto)) {
        if (const auto r = sway::salida_principal(*salidas)) {
            if (r->ancho() <= 0 || r->alto() <= 0) std::abort();
        }
    }
    if (const auto todas = sway::leer_resultado_orden(texto); todas && *todas) {
        if (texto.find("true") == std::string::npos) std::abort();
    }
    if (const auto e = sway::leer_evento_ventana(texto)) {
        if (texto.find("container") == std::string::npos) std::abort();
    }
    return 0;
}

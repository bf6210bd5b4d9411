// What pactl prints, whatever the audio server puts in it (a stream's properties are the
// client's own text): no crash, and either what was read or the platform's error, never
// another exception. The first byte picks the reader, the rest is the text.
#include <cstdint>
#include <string>

#include "plataforma/linux/pactl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    if (largo == 0) return 0;
    const std::string texto(reinterpret_cast<const char*>(datos) + 1, largo - 1);
    try {
        switch (datos[0] % 4) {
            case 0:
                for (const auto& s : pactl::leer_sumideros(texto)) (void)s.nombre.size();
                break;
            case 1:
                for (const auto& f : pactl::leer_flujos(texto)) {
                    if (f.pid && *f.pid <= 0) __builtin_trap();  // a process id is positive
                }
                break;
            case 2:
                for (const auto& m : pactl::leer_modulos(texto)) {
                    if (m.nombre.find('\t') != std::string::npos) __builtin_trap();
                }
                break;
            default:
                (void)pactl::leer_indice(texto);
                break;
        }
    } catch (const plataforma::ErrorPlataforma&) {
        // What a caller reports as the server's failure.
    }
    return 0;
}

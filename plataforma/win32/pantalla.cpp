// The primary screen on Windows: its size from the system metrics; the primary monitor's
// top-left corner is the origin of the virtual screen, so its rectangle starts at (0, 0).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "plataforma/plataforma.h"

namespace plataforma {

Rectangulo rectangulo_pantalla() {
    return Rectangulo{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Tamano tamano_pantalla() {
    return Tamano{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

}  // namespace plataforma

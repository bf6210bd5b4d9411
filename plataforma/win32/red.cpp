// The port probe of the Win32 back end is the Winsock one that the simulated platform shares.
#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/red_windows.h"

namespace plataforma {

bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo) {
    return red_windows::probar_puerto(host, puerto, tiempo_maximo);
}

}  // namespace plataforma

// The port probe of the Linux back end is the POSIX one that the simulated platform shares.
#include "plataforma/plataforma.h"
#include "plataforma/posix/red_posix.h"

namespace plataforma {

bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo) {
    return red_posix::probar_puerto(host, puerto, tiempo_maximo);
}

}  // namespace plataforma

#include "obs/control_obs.h"

#include <chrono>
#include <stdexcept>

#include "obs/contrasena.h"
#include "plataforma/plataforma.h"

namespace {

constexpr std::chrono::milliseconds TIEMPO_INTENTO{1000};
constexpr std::chrono::milliseconds PAUSA_ENTRE_INTENTOS{500};

// Any failure of one try (a name that does not resolve, a reset) is just a failed try.
bool probar_una_vez(const std::string& host, int port) {
    try {
        return plataforma::probar_puerto(host, port, TIEMPO_INTENTO);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ControlOBS::ControlOBS(const std::string& host, int port,
                       const std::optional<std::string>& password, double timeout) {
    const std::string clave = password ? *password : contrasena::leer_contrasena().value_or("");
    if (!_esperar_websocket(host, port, timeout)) {
        throw std::runtime_error("No se pudo conectar con OBS WebSocket");
    }
    obs::OpcionesCliente opciones;
    opciones.host = host;
    opciones.puerto = port;
    opciones.password = clave;
    ws = std::make_unique<obs::ClienteWebSocket>(opciones);
}

bool ControlOBS::_esperar_websocket(const std::string& host, int port, double timeout) {
    const auto inicio = plataforma::ahora();
    const std::chrono::duration<double> limite{timeout};
    while (plataforma::ahora() - inicio < limite) {
        if (probar_una_vez(host, port)) {
            plataforma::escribir_linea("WebSocket de OBS disponible");
            return true;
        }
        plataforma::dormir(PAUSA_ENTRE_INTENTOS);
    }
    plataforma::escribir_linea("WebSocket de OBS no respondió a tiempo");
    return false;
}

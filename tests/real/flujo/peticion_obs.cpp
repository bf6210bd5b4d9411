// One obs-websocket request to the OBS of a test, for the shell tests: what OBS itself reports
// about the capture (its source width, the window it is set to) next to the recording's frames.
//   peticion_obs CLAVE TIPO [DATOS_JSON]
// Prints the request's responseData as one line of JSON; status 1, with the reason on standard
// error, when OBS cannot be reached or refuses the request.
#include <iostream>
#include <string>

#include "obs/cliente_websocket.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "uso: peticion_obs CLAVE TIPO [DATOS_JSON]\n";
        return 2;
    }
    try {
        obs::OpcionesCliente opciones;
        opciones.password = argv[1];
        obs::ClienteWebSocket cliente(opciones);
        const obs::json datos = argc == 4 ? obs::json::parse(argv[3]) : obs::json::object();
        std::cout << cliente.peticion(argv[2], datos).dump() << '\n';
        return 0;
    } catch (const obs::ErrorPeticion& e) {
        std::cerr << "peticion_obs: " << argv[2] << ": " << e.what() << " (código " << e.codigo()
                  << ")\n";
    } catch (const std::exception& e) {
        std::cerr << "peticion_obs: " << e.what() << '\n';
    }
    return 1;
}

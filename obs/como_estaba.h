// The user's OBS left as it was found: what their WebSocket server was set to before the
// program switched it on (on or off, its port, a password of their own), the program's choice
// of password and port from it, and putting back at the end what the program changed for its
// run: the server switched off again when it was off, the user's scene current again.
//
// For the run sequence: before the preparation writes the server's settings, read
// `leer_servidor()` and take `elegir(servidor, stored password)`: its password is the one to
// write, store (contrasena::adoptar_contrasena) and connect with, its port the one every client
// uses (obs::PuntoAcceso::puerto). After the preparation's client has connected, and before it
// makes our scene current, `escena_actual` gives the scene to put back; at the end, before OBS
// is closed (or left open), `devolver_escena`; once OBS has ended, `apagar_servidor` when
// `Eleccion::encendido_antes` is false.
#pragma once

#include <optional>
#include <string>

#include "obs/cliente_websocket.h"

namespace como_estaba {

// The server's settings as the user's files hold them; what a file does not say is nothing.
struct Servidor {
    std::optional<bool> encendido;
    std::optional<int> puerto;
    std::optional<bool> autenticacion;
    std::optional<std::string> password;
    friend bool operator==(const Servidor&, const Servidor&) = default;
};

// From obs-websocket's config.json (server_enabled, server_port, auth_required,
// server_password) and from the [OBSWebSocket] section of OBS's global.ini (ServerEnabled,
// ServerPort, AuthRequired, ServerPassword). Each value from global.ini where it has one (OBS
// before 30.2 reads only that file, and later versions move its values over config.json at
// their start), else from config.json. Unreadable text, a wrong type or a port out of 1 to
// 65535 gives nothing for that value. Pure: the texts are the files' bytes, or nothing.
Servidor leer_textos(const std::optional<std::string>& config_json,
                     const std::optional<std::string>& global_ini);
// The same from the files of OBS's settings folder (ajustes_websocket::ruta_*).
Servidor leer_servidor();

struct Eleccion {
    std::string password;   // the user's own when their server asks for one, else `nuestra`
    int puerto = 0;         // theirs when they set one, else the program's
    bool adoptada = false;  // the password is the user's own
    bool encendido_antes = false;
};
// The user's password is adopted when their server has authentication on with a password that
// is not empty; their port when they set one. `nuestra` is the stored (or a new) password.
Eleccion elegir(const Servidor& servidor, const std::string& nuestra);

// The current program scene, or nothing when OBS does not say (a line then says why).
std::optional<std::string> escena_actual(obs::ClienteWebSocket& cliente);
// Makes `escena` current again, unless it is already; a scene that the user deleted meanwhile
// is left. Writes " Escena del usuario '{escena}' puesta de nuevo como actual." or
// " No se pudo volver a la escena '{escena}': {why}". Never throws.
void devolver_escena(obs::ClienteWebSocket& cliente, const std::string& escena);

// The server's settings switched off again, every other byte of both files kept: config.json's
// server_enabled false (nothing for a text that is not a JSON object), global.ini's
// ServerEnabled false in its [OBSWebSocket] section (nothing without one, or without the key).
std::optional<std::string> config_json_apagado(const std::string& texto);
std::optional<std::string> global_ini_apagado(const std::string& texto);
// Both files of OBS's settings folder rewritten so, atomically, once OBS has ended (it writes
// its settings as it closes). One line: " Servidor WebSocket de OBS apagado de nuevo, como
// estaba." or " No se pudo apagar de nuevo el servidor WebSocket de OBS: {why}".
void apagar_servidor();

}  // namespace como_estaba

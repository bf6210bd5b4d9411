// What the program relies on of OBS's WebSocket server, the same on every platform.
// Compile-time constants, so that they are usable during static initialisation too.
#pragma once

#include <string_view>

namespace hechos_obs {

// The server's endpoint; read through obs::punto_acceso(), which tests may point elsewhere.
inline constexpr std::string_view HOST_WEBSOCKET = "localhost";
inline constexpr int PUERTO_WEBSOCKET = 4455;
// The protocol version spoken (Identify's rpcVersion).
inline constexpr int VERSION_RPC = 1;

// The dedicated scene and its window-capture input, which the preparation makes and the
// scanner fits.
inline constexpr std::string_view SCENE_NAME = "Escena_tamborel";
inline constexpr std::string_view SOURCE_NAME = "Captura de ventana tamborel";
// The settings file's member that holds the server's password.
inline constexpr std::string_view CLAVE_CONTRASENA = "contraseña_tamborel";

}  // namespace hechos_obs

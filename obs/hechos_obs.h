// What the program relies on of OBS's WebSocket server and of what it keeps in OBS, the same on
// every platform: written once here, read by the preparation, the panel's connection, the
// server settings and the scanner. Compile-time constants, so that they are usable during
// static initialisation too.
#pragma once

#include <cstdint>
#include <string_view>

namespace hechos_obs {

// The server's endpoint, obs::PuntoAcceso's default. The port is also the one written into OBS's
// server settings.
inline constexpr std::string_view HOST_WEBSOCKET = "localhost";
inline constexpr int PUERTO_WEBSOCKET = 4455;
// The protocol version spoken (Identify's rpcVersion).
inline constexpr int VERSION_RPC = 1;
// Identify's eventSubscriptions bit for the output events, RecordStateChanged among them.
inline constexpr std::uint32_t SUSCRIPCION_SALIDAS = 1u << 6;

// The dedicated scene and its window-capture input, kept in OBS's scene collection across runs.
inline constexpr std::string_view SCENE_NAME = "Escena_tamborel";
inline constexpr std::string_view SOURCE_NAME = "Captura de ventana tamborel";

// The settings file's member that holds the obs-websocket password.
inline constexpr std::string_view CLAVE_CONTRASENA = "contraseña_tamborel";

}  // namespace hechos_obs

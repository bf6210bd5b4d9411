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

// A window only the desktop's screen-cast portal reaches (a native Wayland one) is recorded by
// OBS's PipeWire capture (plugins/linux-pipewire, screencast-portal.c), which asks the portal
// for a window when it is created. It keeps the portal's restore token under RestoreToken and
// hands it back on its next creation, when the portal gives the same window again without
// asking: an empty token makes the portal ask.
inline constexpr std::string_view TIPO_CAPTURA_PORTAL = "pipewire-screen-capture-source";
inline constexpr std::string_view CLAVE_TOKEN_PORTAL = "RestoreToken";
inline constexpr std::string_view CLAVE_CURSOR_PORTAL = "ShowCursor";
// A source created over the WebSocket stalls (seen with OBS 32.2.2: the portal's session is
// created and OBS never selects its sources), but one that OBS loads with a scene collection,
// on its own thread, records within a second. So the input is created,
// then OBS's collection is switched to this one and back, which saves and loads it. Kept in
// OBS's list of collections for the next switch; it holds nothing.
inline constexpr std::string_view COLECCION_CAMBIO = "Tamborel (cambio de colección)";

// The settings file's member that holds the obs-websocket password.
inline constexpr std::string_view CLAVE_CONTRASENA = "contraseña_tamborel";

}  // namespace hechos_obs

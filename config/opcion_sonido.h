// The user's choice of the recording's sound, kept in the settings file as
// "sonido_grabacion": "navegador" (the default: the browser's sound, and only that) or "obs"
// (OBS's own mix, every source as the user set it up in OBS).
#pragma once

#include <string>
#include <string_view>

namespace opcion_sonido {

inline constexpr std::string_view CLAVE = "sonido_grabacion";
inline constexpr std::string_view NAVEGADOR = "navegador";
inline constexpr std::string_view OBS = "obs";

// True unless the settings file says "obs": a missing member, an unreadable file or any other
// value keep the default.
bool sonido_del_navegador();
// Writes the default into the settings file when the member is missing, so that the user
// finds the option there; any value already there is left as it is. Never throws.
void asegurar_opcion();

}  // namespace opcion_sonido

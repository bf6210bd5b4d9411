// The obs-websocket password: a per-installation secret kept in the settings file.
// It is never written to any line or message.
#pragma once

#include <cstddef>
#include <string>

namespace contrasena {

inline constexpr std::size_t LONGITUD = 32;

// A fresh password of LONGITUD letters and digits from the system's secure generator.
std::string generar_contrasena();

// Appends to `destino`, until it holds LONGITUD characters, one letter or digit for each byte
// of `bytes` that maps onto the alphabet without bias; the other bytes are dropped.
void anadir_caracteres(std::string& destino, const std::string& bytes);

// The password of the settings file (member hechos_obs::CLAVE_CONTRASENA); when it is absent,
// empty or not a text, a new one is generated and stored there before it is returned. A
// settings file that cannot be written keeps this run going with the new password.
std::string obtener_contrasena();

}  // namespace contrasena

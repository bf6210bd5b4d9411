// The obs-websocket password: a per-installation secret kept in the settings file.
// It is never written to any line or message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace contrasena {

inline constexpr std::size_t LONGITUD = 32;

// A fresh password of LONGITUD letters and digits from the system's secure generator.
std::string generar_contrasena();

// Appends to `destino`, until it holds LONGITUD characters, one letter or digit for each byte
// of `bytes` that maps onto the alphabet without bias; the other bytes are dropped.
void anadir_caracteres(std::string& destino, const std::string& bytes);

// The one reader of the stored password (member hechos_obs::CLAVE_CONTRASENA of the settings
// file), for the preparation, the panel's connection and the scanner: the file read as the
// settings unit reads it (RUTA_CONFIG, UTF-8 paths on every system, a byte-order mark or broken
// JSON making it unreadable), with no folder created. Nothing when the file is missing or
// unreadable or the member is not a text (a line "Error al cargar configuración: {why}" says
// so), or when the member is absent or empty (no line: the preparation then makes one).
std::optional<std::string> leer_contrasena();

// The stored password; when there is none, a new one is generated and stored before it is
// returned. A settings file that cannot be written keeps this run going with the new password:
// the caller hands what this returns to the run's clients rather than reading it back.
std::string obtener_contrasena();

}  // namespace contrasena

// How much a recording's file holds, read from the file itself: OBS that stops because the
// disk filled, or is ended in the middle, leaves a file shorter than what it recorded, and
// only the file says how much of it can be played.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

namespace archivo_grabacion {

// The time the Matroska (.mkv) stream holds, in milliseconds: the latest frame's time stamp,
// from its clusters and blocks, read as far as the stream goes (a file cut short is read up
// to its cut). Nothing when the stream is not Matroska or holds no frame.
std::optional<std::int64_t> duracion_mkv_ms(std::istream& datos);
// The same for the file at `ruta` (UTF-8); nothing when it cannot be opened.
std::optional<std::int64_t> duracion_mkv_ms(const std::string& ruta);

}  // namespace archivo_grabacion

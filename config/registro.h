// The run's log file: the program's lines, as they go to standard output, also go into a file
// of their own in the user's log folder (plataforma::carpeta_registros), one file a run, named
// by the time the run started (UTC) and its process, so that a Windows user, who has no
// console, and a Linux user who started the program from the menu have something to read and
// to send. Only the newest CONSERVADOS files are kept. The lines carry no secret: the
// program never writes the WebSocket password in a line.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace registro {

inline constexpr std::size_t CONSERVADOS = 10;

// "tamborel-20270102-004512-1234.log": the run's start in UTC, then its process id. Names
// of one shape sort as their runs started.
std::string nombre_archivo(std::chrono::system_clock::time_point inicio, std::int64_t pid);

// Of the folder's file names, the log files to remove so that, with the new one, CONSERVADOS
// remain: the oldest first. Other files are never named.
std::vector<std::string> sobrantes(std::vector<std::string> nombres);

// Makes the folder, removes the oldest log files and starts this run's; its full path, or
// nothing when there is no folder or the file cannot be made (the lines then go only to
// standard output, as before).
std::optional<std::string> iniciar();

// This run's log file, once iniciar made it.
std::optional<std::string> ruta_actual();

}  // namespace registro

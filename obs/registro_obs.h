// OBS's own log, for what OBS says only there: why a recording could not start or stopped
// early (OBS 29 checks its recording folder before it starts its output, and then sends no
// output event at all: the reason is in its log and in a box of its own). OBS writes one log
// file per run into the logs folder of its configuration folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace registro_obs {

// A place in OBS's newest log: the file and how long it was.
struct Marca {
    std::string archivo;
    std::uintmax_t tamano = 0;
};

// Where OBS's newest log ends now; nothing when there is no log to read.
std::optional<Marca> marcar();

// Why OBS's recording failed, as OBS wrote it after the mark; nothing when it wrote no such
// line there (or there is no log). Without a mark, the newest log from its beginning.
enum class Causa { carpeta, disco, otra };
struct Motivo {
    Causa causa = Causa::otra;
    std::string linea;  // OBS's line, without its time stamp
};
std::optional<Motivo> motivo_desde(const std::optional<Marca>& marca);

// The same, on the text of a log: the first line that gives a reason.
std::optional<Motivo> motivo_en(const std::string& texto);

// Why OBS's WebSocket server is not there for us, as OBS's log says: another program holds its
// port (the server's listen fails with "Address already in use"), or OBS runs in Safe Mode,
// which loads no obs-websocket. Nothing when the log says neither.
enum class Servidor { puerto_ocupado, modo_seguro };
std::optional<Servidor> servidor_en(const std::string& texto);
// The same, in OBS's newest log from its beginning.
std::optional<Servidor> servidor_en_registro();

}  // namespace registro_obs

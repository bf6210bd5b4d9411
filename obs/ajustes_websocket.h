// OBS's WebSocket server settings, in the two files that OBS versions read them from:
// obs-websocket's own config.json (OBS 30.2 and later) and the [OBSWebSocket] section of OBS's
// global.ini (OBS 28.0 to 30.1, whose obs-websocket ignores config.json; later versions copy
// that section over config.json at start, so both must hold the same values).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace ajustes_websocket {

// Paths in OBS's settings folder (instalacion_obs::carpeta_ajustes: under the application-data
// folder, or inside a portable OBS); nothing when there is none.
std::optional<std::string> ruta_config_json();
std::optional<std::string> ruta_global_ini();
// OBS 31 and later: the user's own settings, beside global.ini once OBS 31 has run.
std::optional<std::string> ruta_user_ini();

// config.json's new bytes, complete for every obs-websocket from 5.5 on: server_enabled,
// server_port, auth_required, server_password and first_load (false) set, alerts_enabled kept
// when it is a boolean, else false (a present key keeps its place, an absent one is added at
// the end in that order), 4-space indent, every non-ASCII character escaped, CR LF, no final
// line break.
std::string reescribir_config_json(nlohmann::ordered_json objeto, const std::string& password);

// global.ini's new bytes with a complete [OBSWebSocket] section: ServerEnabled, ServerPort,
// AuthRequired, ServerPassword and FirstLoad (false) set, AlertsEnabled kept when present, else
// false. obs-websocket 5.5 and later move any of these keys found there into config.json over
// the whole of it, the missing ones taking defaults, so a partial section would not do. Every
// other line, section, line ending and a leading byte-order mark are kept; a file without the
// section (an OBS that ran without obs-websocket) gets it at its end.
std::string reescribir_global_ini(const std::string& texto, const std::string& password);

// Rewrite the file at `ruta` in place, atomically, writing one line for what happened.
void actualizar_config_json(const std::string& ruta, const std::string& password);
void actualizar_global_ini(const std::string& ruta, const std::string& password);

// The files for a configuration folder where OBS has never run, so that its first start is an
// ordinary one with the server on: global.ini with the server section and a last version of 0,
// and config.json with the same server settings. OBS (28 to 32) opens its Auto-Configuration
// Wizard, which holds the start up until someone answers it, only when global.ini has no
// LastVersion at all and its first-run mark (FirstRun, in user.ini from 31 on) is unset; a last
// version of 0 is what every other reading of it takes for a fresh install. The first-run mark
// itself is left to OBS: from 31 on, a first start that finds it set makes no desktop-audio and
// microphone sources. OBS 31 and later make their user.ini at their first start as a copy of a
// global.ini from before 31 (and stop at an error box when user.ini is there already), so
// global.ini alone serves every version.
std::string global_ini_nuevo(const std::string& password);
std::string config_json_nuevo(const std::string& password);

// Write the missing file at `ruta`, with its missing folders, writing one line for what
// happened.
void crear_config_json(const std::string& ruta, const std::string& password);
void crear_global_ini(const std::string& ruta, const std::string& password);

}  // namespace ajustes_websocket

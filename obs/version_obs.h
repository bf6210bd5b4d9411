// Which OBS Studio is installed, as its executable tells it, and the launch arguments that
// version takes: each argument only where that version knows it, read in OBS's own sources
// (28.0 to 32.2), so that no version meets an argument it would take for something else. An
// OBS whose version cannot be read gets the newest known version's arguments.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace version_obs {

struct Version {
    int mayor = 0;
    int menor = 0;
    int parche = 0;
    friend auto operator<=>(const Version&, const Version&) = default;
};

// The newest version whose arguments are known here.
inline constexpr Version MAS_RECIENTE{32, 2, 2};

// The first "M.m[.p]" in what the executable says of itself: `obs --version` ("OBS Studio -
// 30.2.3.1-3", "OBS Studio - 29.0.2.1-1+b1 (linux)") or a Windows file version ("32.2.2.0").
// Nothing when there is none.
std::optional<Version> leer_version(std::string_view texto);

// The launch arguments for that version (nothing: the newest known one's). From 30.0 to 31.x
// `--disable-shutdown-check`, which skips the question that OBS asks after an unclean exit
// before its main window (32 has a crash handler instead and dropped the argument; 28 and 29
// never ask); and for every version `--disable-updater`, so that no update check opens its
// modal "update available" box, behind which OBS drops a request to close its window.
std::vector<std::string> argumentos_lanzamiento(std::optional<Version> version);

// Whether that version saves its settings and quits when asked to end by the system (SIGTERM
// on Linux): from 32.1 (the newest known one for nothing); earlier ones only quit on SIGINT.
bool guarda_al_pedir_fin(std::optional<Version> version);

// "30.2.3", for the line that names the version launched.
std::string texto(const Version& version);

}  // namespace version_obs

// OBS's own files and output, whatever they hold (a global.ini a user or a plugin has edited,
// what an executable prints for --version): no crash; the rewritten global.ini holds the
// server's section with the program's password and gives itself again when rewritten once more;
// and a version read back from its text is the same version.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "obs/ajustes_websocket.h"
#include "obs/version_obs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string texto(reinterpret_cast<const char*>(datos), tamano);

    const std::string una = ajustes_websocket::reescribir_global_ini(texto, "Pw9");
    if (una.find("[OBSWebSocket]") == std::string::npos || una.find("=Pw9") == std::string::npos)
        std::abort();
    if (ajustes_websocket::reescribir_global_ini(una, "Pw9") != una) std::abort();

    if (const auto v = version_obs::leer_version(texto)) {
        if (version_obs::leer_version(version_obs::texto(*v)) != v) std::abort();
        if (version_obs::argumentos_lanzamiento(v).empty()) std::abort();
    }
    return 0;
}

// The user's server settings read from whatever their files hold, and switched off again: no
// crash, a port always in range, and the switched-off files read back as the same settings
// with the server off.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "obs/como_estaba.h"

namespace {

void comprobar(bool condicion) {
    if (!condicion) std::abort();
}

void puerto_en_rango(const como_estaba::Servidor& s) {
    comprobar(!s.puerto || (*s.puerto >= 1 && *s.puerto <= 65535));
}

// The same settings but the server's state, which is off.
void igual_pero_apagado(const como_estaba::Servidor& antes, const como_estaba::Servidor& despues) {
    comprobar(despues.encendido == std::optional<bool>{false});
    comprobar(despues.puerto == antes.puerto);
    comprobar(despues.autenticacion == antes.autenticacion);
    comprobar(despues.password == antes.password);
}

}  // namespace

// The input is config.json's text, a NUL, then global.ini's (either may be absent).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    const std::string entrada(reinterpret_cast<const char*>(datos), largo);
    const auto nul = entrada.find('\0');
    const std::optional<std::string> json = entrada.substr(0, nul);
    const std::optional<std::string> ini =
        nul == std::string::npos ? std::nullopt : std::optional{entrada.substr(nul + 1)};

    const como_estaba::Servidor leido = como_estaba::leer_textos(json, ini);
    puerto_en_rango(leido);
    const auto e = como_estaba::elegir(leido, "nuestra");
    comprobar(!e.password.empty());
    comprobar(e.puerto >= 1 && e.puerto <= 65535);

    if (const auto apagado = como_estaba::config_json_apagado(*json)) {
        igual_pero_apagado(como_estaba::leer_textos(json, std::nullopt),
                           como_estaba::leer_textos(apagado, std::nullopt));
    }
    if (ini) {
        if (const auto apagado = como_estaba::global_ini_apagado(*ini)) {
            igual_pero_apagado(como_estaba::leer_textos(std::nullopt, ini),
                               como_estaba::leer_textos(std::nullopt, apagado));
        }
    }
    return 0;
}

// The user's session on Linux: locale, configuration folder, the program's own path.
#include <unistd.h>

#include <cstdlib>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

std::optional<std::string> variable(const char* nombre) {
    const char* valor = std::getenv(nombre);
    if (!valor || !*valor) return std::nullopt;
    return std::string(valor);
}

}  // namespace

// The locale that messages follow: LC_ALL, then LC_MESSAGES, then LANG, as setlocale reads
// them; codeset and modifier dropped ("es_MX.UTF-8@euro" is es_MX). C and POSIX name no
// language.
std::optional<std::string> codigo_locale() {
    for (const char* nombre : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto valor = variable(nombre);
        if (!valor) continue;
        std::string codigo = valor->substr(0, valor->find_first_of(".@"));
        if (codigo.empty() || codigo == "C" || codigo == "POSIX") return std::nullopt;
        return codigo;
    }
    return std::nullopt;
}

bool sesion_wayland() { return variable_entorno("WAYLAND_DISPLAY").has_value(); }

// XDG_CONFIG_HOME, else $HOME/.config, where OBS keeps its settings too. A relative
// XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
std::optional<std::string> carpeta_datos_aplicacion() {
    if (auto xdg = variable("XDG_CONFIG_HOME"); xdg && xdg->front() == '/') return xdg;
    if (auto casa = variable("HOME")) return *casa + "/.config";
    return std::nullopt;
}

std::optional<std::string> carpeta_registros() {
    if (auto xdg = variable("XDG_STATE_HOME"); xdg && xdg->front() == '/') return *xdg + "/tamborel";
    if (auto casa = variable("HOME")) return *casa + "/.local/state/tamborel";
    return std::nullopt;
}

std::optional<std::string> variable_entorno(const std::string& nombre) {
    return variable(nombre.c_str());
}

std::optional<std::string> valor_registro_maquina(const std::string&) { return std::nullopt; }

std::string ruta_ejecutable() {
    std::string ruta(4096, '\0');
    ssize_t largo = readlink("/proc/self/exe", ruta.data(), ruta.size());
    if (largo <= 0) throw ErrorPlataforma("no se pudo leer /proc/self/exe");
    ruta.resize(static_cast<std::size_t>(largo));
    return ruta;
}

}  // namespace plataforma

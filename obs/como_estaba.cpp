#include "obs/como_estaba.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "config/errores_json.h"
#include "config/formato_json.h"
#include "obs/ajustes_websocket.h"
#include "obs/hechos_obs.h"
#include "plataforma/plataforma.h"

namespace como_estaba {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view SECCION = "[OBSWebSocket]";

std::optional<std::string> leer_archivo(const std::optional<std::string>& ruta) {
    if (!ruta) return std::nullopt;
    std::u8string u8(ruta->begin(), ruta->end());
    std::ifstream archivo(std::filesystem::path(u8), std::ios::binary);
    if (!archivo) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
    if (archivo.bad()) return std::nullopt;
    return bytes;
}

std::string_view recortar(std::string_view s) {
    const auto inicio = s.find_first_not_of(" \t\r");
    if (inicio == std::string_view::npos) return {};
    return s.substr(inicio, s.find_last_not_of(" \t\r") - inicio + 1);
}

std::optional<int> puerto_valido(long long n) {
    if (n < 1 || n > 65535) return std::nullopt;
    return static_cast<int>(n);
}

std::optional<bool> booleano_ini(std::string_view v) {
    std::string s(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true" || s == "1") return true;
    if (s == "false" || s == "0") return false;
    return std::nullopt;
}

std::optional<int> puerto_ini(std::string_view v) {
    if (v.empty() || v.size() > 5) return std::nullopt;
    long long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return puerto_valido(n);
}

Servidor de_config_json(const std::string& texto) {
    Servidor s;
    // The same reading as the rewrite's (a key given twice counts once, as there).
    const auto j = nlohmann::ordered_json::parse(texto, nullptr, false);
    if (!j.is_object()) return s;
    if (auto v = j.find("server_enabled"); v != j.end() && v->is_boolean()) s.encendido = *v;
    if (auto v = j.find("auth_required"); v != j.end() && v->is_boolean()) s.autenticacion = *v;
    if (auto v = j.find("server_password"); v != j.end() && v->is_string()) s.password = *v;
    if (auto v = j.find("server_port"); v != j.end() && v->is_number_integer()) {
        s.puerto = puerto_valido(v->get<long long>());
    }
    return s;
}

// Each line of the text with where it starts, its line break left out.
struct Linea {
    std::size_t inicio;
    std::string_view contenido;
};
std::vector<Linea> lineas_de(std::string_view texto) {
    std::vector<Linea> r;
    std::size_t i = 0;
    while (i < texto.size()) {
        auto salto = texto.find('\n', i);
        if (salto == std::string_view::npos) salto = texto.size();
        std::string_view l = texto.substr(i, salto - i);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        r.push_back({i, l});
        i = salto + 1;
    }
    return r;
}

// The key=value lines of the server's sections, in order.
template <typename F>
void por_cada_clave(std::string_view texto, F hacer) {
    bool dentro = false;
    for (const Linea& l : lineas_de(texto)) {
        const auto s = recortar(l.contenido);
        if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
            dentro = s == SECCION;
            continue;
        }
        const auto igual = l.contenido.find('=');
        if (!dentro || igual == std::string_view::npos) continue;
        hacer(recortar(l.contenido.substr(0, igual)), l, igual);
    }
}

Servidor de_global_ini(std::string_view texto) {
    if (texto.starts_with(BOM)) texto.remove_prefix(BOM.size());
    Servidor s;
    por_cada_clave(texto, [&](std::string_view clave, const Linea& l, std::size_t igual) {
        const std::string_view valor = l.contenido.substr(igual + 1);
        if (clave == "ServerEnabled") s.encendido = booleano_ini(recortar(valor));
        if (clave == "AuthRequired") s.autenticacion = booleano_ini(recortar(valor));
        if (clave == "ServerPort") s.puerto = puerto_ini(recortar(valor));
        if (clave == "ServerPassword") s.password = std::string(valor);
    });
    return s;
}

template <typename T>
void preferir(std::optional<T>& destino, const std::optional<T>& primero) {
    if (primero) destino = primero;
}

}  // namespace

Servidor leer_textos(const std::optional<std::string>& config_json,
                     const std::optional<std::string>& global_ini) {
    Servidor s = config_json ? de_config_json(*config_json) : Servidor{};
    if (global_ini) {
        const Servidor ini = de_global_ini(*global_ini);
        preferir(s.encendido, ini.encendido);
        preferir(s.puerto, ini.puerto);
        preferir(s.autenticacion, ini.autenticacion);
        preferir(s.password, ini.password);
    }
    return s;
}

Servidor leer_servidor() {
    return leer_textos(leer_archivo(ajustes_websocket::ruta_config_json()),
                       leer_archivo(ajustes_websocket::ruta_global_ini()));
}

Eleccion elegir(const Servidor& servidor, const std::string& nuestra) {
    Eleccion e;
    e.adoptada =
        servidor.autenticacion.value_or(false) && servidor.password && !servidor.password->empty();
    e.password = e.adoptada ? *servidor.password : nuestra;
    e.puerto = servidor.puerto.value_or(hechos_obs::PUERTO_WEBSOCKET);
    e.encendido_antes = servidor.encendido.value_or(false);
    return e;
}

std::optional<std::string> escena_actual(obs::ClienteWebSocket& c) {
    try {
        const auto r = c.peticion("GetCurrentProgramScene");
        const auto nombre = r.find("currentProgramSceneName");
        if (nombre != r.end() && nombre->is_string() && !nombre->get<std::string>().empty()) {
            return nombre->get<std::string>();
        }
        plataforma::escribir_linea(" OBS no dijo cuál es su escena actual.");
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" No se pudo leer la escena actual de OBS: " +
                                   std::string(e.what()));
    }
    return std::nullopt;
}

void devolver_escena(obs::ClienteWebSocket& c, const std::string& escena) {
    try {
        if (escena_actual(c) == escena) return;
        c.peticion("SetCurrentProgramScene", {{"sceneName", escena}});
        plataforma::escribir_linea(" Escena del usuario '" + escena +
                                   "' puesta de nuevo como actual.");
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" No se pudo volver a la escena '" + escena +
                                   "': " + std::string(e.what()));
    }
}

std::optional<std::string> config_json_apagado(const std::string& texto) {
    auto j = nlohmann::ordered_json::parse(texto, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    j["server_enabled"] = false;
    return formato_json::escribir_ascii(j);
}

std::optional<std::string> global_ini_apagado(const std::string& texto) {
    std::string_view resto = texto;
    const std::size_t base = resto.starts_with(BOM) ? BOM.size() : 0;
    resto.remove_prefix(base);
    // From the last key back, so that the places found before stay where they were.
    std::vector<std::pair<std::size_t, std::size_t>> valores;  // start, length
    por_cada_clave(resto, [&](std::string_view clave, const Linea& l, std::size_t igual) {
        if (clave == "ServerEnabled") {
            valores.push_back({base + l.inicio + igual + 1, l.contenido.size() - igual - 1});
        }
    });
    if (valores.empty()) return std::nullopt;
    std::string salida = texto;
    for (auto it = valores.rbegin(); it != valores.rend(); ++it) {
        salida.replace(it->first, it->second, "false");
    }
    return salida;
}

void apagar_servidor() {
    try {
        for (const auto& [ruta, apagar] :
             {std::pair{ajustes_websocket::ruta_config_json(), &config_json_apagado},
              std::pair{ajustes_websocket::ruta_global_ini(), &global_ini_apagado}}) {
            const auto bytes = leer_archivo(ruta);
            if (!bytes) continue;
            if (const auto nuevo = apagar(*bytes); nuevo && *nuevo != *bytes) {
                plataforma::reemplazar_archivo_atomico(*ruta, *nuevo);
            }
        }
        plataforma::escribir_linea(" Servidor WebSocket de OBS apagado de nuevo, como estaba.");
    } catch (const std::exception& e) {
        plataforma::escribir_linea(" No se pudo apagar de nuevo el servidor WebSocket de OBS: " +
                                   std::string(e.what()));
    }
}

}  // namespace como_estaba

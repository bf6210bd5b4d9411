#include "obs/ajustes_websocket.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "config/errores_json.h"
#include "config/formato_json.h"
#include "obs/hechos_obs.h"
#include "obs/instalacion_obs.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace ajustes_websocket {

namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view SECCION = "OBSWebSocket";

std::optional<std::string> ruta_en_obs(std::initializer_list<std::string_view> partes) {
    auto carpeta = instalacion_obs::carpeta_ajustes();
    if (!carpeta) return std::nullopt;
    std::string ruta = *carpeta;
    for (auto parte : partes) {
        ruta += hechos::SEPARADOR;
        ruta += parte;
    }
    return ruta;
}

// Paths are UTF-8; going through char8_t keeps them so where the system's narrow encoding
// is another.
std::optional<std::string> leer_archivo(const std::string& ruta) {
    std::u8string u8(ruta.begin(), ruta.end());
    std::ifstream archivo(std::filesystem::path(u8), std::ios::binary);
    if (!archivo) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
    if (archivo.bad()) return std::nullopt;
    return bytes;
}

struct Linea {
    std::string contenido;
    std::string fin;  // "\r\n", "\n" or "" for a last line without a break
};

std::vector<Linea> partir_lineas(std::string_view texto) {
    std::vector<Linea> lineas;
    while (!texto.empty()) {
        auto salto = texto.find('\n');
        if (salto == std::string_view::npos) {
            lineas.push_back({std::string(texto), ""});
            break;
        }
        std::size_t fin_contenido = salto > 0 && texto[salto - 1] == '\r' ? salto - 1 : salto;
        lineas.push_back({std::string(texto.substr(0, fin_contenido)),
                          std::string(texto.substr(fin_contenido, salto + 1 - fin_contenido))});
        texto.remove_prefix(salto + 1);
    }
    return lineas;
}

std::string_view recortar(std::string_view s) {
    const char* blancos = " \t\r";
    auto inicio = s.find_first_not_of(blancos);
    if (inicio == std::string_view::npos) return {};
    return s.substr(inicio, s.find_last_not_of(blancos) - inicio + 1);
}

// The section a header line opens, or nothing for any other line.
std::optional<std::string_view> seccion_de(const Linea& linea) {
    auto s = recortar(linea.contenido);
    if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
    return s.substr(1, s.size() - 2);
}

// A key of the server's section and its value; `solo_si_falta` leaves a present one as it is.
struct Valor {
    std::string_view clave;
    std::string valor;
    bool solo_si_falta = false;
};
using Valores = std::vector<Valor>;

// Sets the keys found in the section that starts after `cabecera`; returns where it ends.
std::size_t poner_valores(std::vector<Linea>& lineas, std::size_t cabecera, const Valores& valores,
                          std::vector<bool>& puestas) {
    std::size_t i = cabecera + 1;
    for (; i < lineas.size() && !seccion_de(lineas[i]); ++i) {
        auto& contenido = lineas[i].contenido;
        auto igual = contenido.find('=');
        if (igual == std::string::npos) continue;
        // A copy: the line it is taken from is rewritten below.
        const std::string clave(recortar(std::string_view(contenido).substr(0, igual)));
        for (std::size_t k = 0; k < valores.size(); ++k) {
            if (clave != valores[k].clave) continue;
            if (!valores[k].solo_si_falta)
                contenido = contenido.substr(0, igual + 1) + valores[k].valor;
            puestas[k] = true;
        }
    }
    return i;
}

bool tiene_seccion(std::string_view texto) {
    if (texto.starts_with(BOM)) texto.remove_prefix(BOM.size());
    for (const auto& l : partir_lineas(texto)) {
        if (seccion_de(l) == SECCION) return true;
    }
    return false;
}

std::string fin_de_linea(const std::vector<Linea>& lineas, std::size_t preferida) {
    if (!lineas[preferida].fin.empty()) return lineas[preferida].fin;
    for (const auto& l : lineas) {
        if (!l.fin.empty()) return l.fin;
    }
    return "\n";
}

void anadir_faltantes(std::vector<Linea>& lineas, std::size_t cabecera, std::size_t fin_seccion,
                      const Valores& valores, const std::vector<bool>& puestas) {
    // After the section's last line that holds something, before its trailing blank lines.
    std::size_t posicion = fin_seccion;
    while (posicion > cabecera + 1 && recortar(lineas[posicion - 1].contenido).empty()) {
        --posicion;
    }
    std::string fin = fin_de_linea(lineas, cabecera);
    if (lineas[posicion - 1].fin.empty()) lineas[posicion - 1].fin = fin;
    std::vector<Linea> nuevas;
    for (std::size_t k = 0; k < valores.size(); ++k) {
        if (!puestas[k])
            nuevas.push_back({std::string(valores[k].clave) + "=" + valores[k].valor, fin});
    }
    lineas.insert(lineas.begin() + static_cast<std::ptrdiff_t>(posicion), nuevas.begin(),
                  nuevas.end());
}

// Writes a file that did not exist, its folder made first; false (after a line naming `que`)
// when it could not be written.
bool escribir_nuevo(const std::string& ruta, const std::string& bytes, const std::string& que) {
    const auto barra = ruta.find_last_of(hechos::SEPARADOR);
    if (barra != std::string::npos) plataforma::crear_carpetas(ruta.substr(0, barra));
    try {
        plataforma::reemplazar_archivo_atomico(ruta, bytes);
    } catch (const plataforma::ErrorPlataforma& e) {
        plataforma::escribir_linea(" No se pudo escribir " + que + ": " + std::string(e.what()));
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ruta_config_json() {
    return ruta_en_obs({"plugin_config", "obs-websocket", "config.json"});
}

std::optional<std::string> ruta_global_ini() { return ruta_en_obs({"global.ini"}); }

std::optional<std::string> ruta_user_ini() { return ruta_en_obs({"user.ini"}); }

std::string reescribir_config_json(nlohmann::ordered_json objeto, const std::string& password) {
    objeto["server_enabled"] = true;
    objeto["server_port"] = hechos_obs::PUERTO_WEBSOCKET;
    objeto["auth_required"] = true;
    objeto["server_password"] = password;
    // Complete, so that no version falls back on a default of its own: the first-load mark
    // off (on, with a password, it is only rewritten; on without one, it makes its own) and
    // the user's alerts kept where they are a boolean.
    objeto["first_load"] = false;
    if (!objeto.contains("alerts_enabled") || !objeto["alerts_enabled"].is_boolean())
        objeto["alerts_enabled"] = false;
    return formato_json::escribir_ascii(objeto);
}

std::string reescribir_global_ini(const std::string& texto, const std::string& password) {
    std::string_view resto = texto;
    std::string bom;
    if (resto.starts_with(BOM)) {
        bom = BOM;
        resto.remove_prefix(BOM.size());
    }
    auto lineas = partir_lineas(resto);
    const Valores valores = {{{"ServerEnabled", "true"},
                              {"ServerPort", std::to_string(hechos_obs::PUERTO_WEBSOCKET)},
                              {"AuthRequired", "true"},
                              {"ServerPassword", password},
                              {"FirstLoad", "false"},
                              // Alerts are the user's choice: only a missing key is added.
                              {"AlertsEnabled", "false", true}}};
    std::vector<bool> puestas(valores.size(), false);
    std::optional<std::pair<std::size_t, std::size_t>> primera;  // header, end
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        if (seccion_de(lineas[i]) != SECCION) continue;
        std::size_t fin = poner_valores(lineas, i, valores, puestas);
        if (!primera) primera = {i, fin};
    }
    if (!primera) {
        // An OBS that ran without obs-websocket: the section is added at the end, after a blank
        // line, in the file's own line ending.
        const std::string fin = lineas.empty() ? "\n" : fin_de_linea(lineas, 0);
        if (!lineas.empty() && lineas.back().fin.empty()) lineas.back().fin = fin;
        if (!lineas.empty() && !recortar(lineas.back().contenido).empty())
            lineas.push_back({"", fin});
        lineas.push_back({"[" + std::string(SECCION) + "]", fin});
        primera = {lineas.size() - 1, lineas.size()};
    }
    anadir_faltantes(lineas, primera->first, primera->second, valores, puestas);
    std::string resultado = bom;
    for (const auto& l : lineas) resultado += l.contenido + l.fin;
    return resultado;
}

std::string global_ini_nuevo(const std::string& password) {
    // The keys that the rewrite leaves alone: the last version (see the header),
    // obs-websocket's own first-load mark (on its first load it would make a password of its
    // own) and no alerts.
    return reescribir_global_ini(
        "[General]\nLastVersion=0\n\n[OBSWebSocket]\nFirstLoad=false\nAlertsEnabled=false\n",
        password);
}

std::string config_json_nuevo(const std::string& password) {
    return reescribir_config_json({{"first_load", false}, {"alerts_enabled", false}}, password);
}

void crear_config_json(const std::string& ruta, const std::string& password) {
    if (escribir_nuevo(ruta, config_json_nuevo(password), "config.json de obs-websocket"))
        plataforma::escribir_linea(
            " WebSocket configurado en un config.json nuevo de obs-websocket.");
}

void crear_global_ini(const std::string& ruta, const std::string& password) {
    if (escribir_nuevo(ruta, global_ini_nuevo(password), "global.ini de OBS"))
        plataforma::escribir_linea(
            " OBS no se había iniciado nunca: global.ini de OBS escrito con el servidor "
            "encendido y sin el asistente de configuración.");
}

void actualizar_config_json(const std::string& ruta, const std::string& password) {
    auto bytes = leer_archivo(ruta);
    if (!bytes) {
        plataforma::escribir_linea(" No se pudo leer config.json de obs-websocket.");
        return;
    }
    nlohmann::ordered_json objeto;
    try {
        objeto = nlohmann::ordered_json::parse(*bytes);
    } catch (const nlohmann::json::exception& e) {
        plataforma::escribir_linea(" No se pudo leer config.json de obs-websocket: " +
                                   errores_json::describir(e));
        return;
    }
    if (!objeto.is_object()) {
        plataforma::escribir_linea(" config.json de obs-websocket no contiene un objeto JSON.");
        return;
    }
    try {
        plataforma::reemplazar_archivo_atomico(ruta, reescribir_config_json(objeto, password));
    } catch (const plataforma::ErrorPlataforma& e) {
        plataforma::escribir_linea(" No se pudo escribir config.json de obs-websocket: " +
                                   std::string(e.what()));
        return;
    }
    plataforma::escribir_linea(" WebSocket actualizado correctamente.");
}

void actualizar_global_ini(const std::string& ruta, const std::string& password) {
    auto bytes = leer_archivo(ruta);
    if (!bytes) {
        plataforma::escribir_linea(" No se pudo leer global.ini de OBS.");
        return;
    }
    const bool sin_seccion = !tiene_seccion(*bytes);
    try {
        plataforma::reemplazar_archivo_atomico(ruta, reescribir_global_ini(*bytes, password));
    } catch (const plataforma::ErrorPlataforma& e) {
        plataforma::escribir_linea(" No se pudo escribir global.ini de OBS: " +
                                   std::string(e.what()));
        return;
    }
    plataforma::escribir_linea(sin_seccion ? " WebSocket añadido a global.ini de OBS, que no tenía "
                                             "su sección."
                                           : " WebSocket actualizado también en global.ini de OBS.");
}

}  // namespace ajustes_websocket

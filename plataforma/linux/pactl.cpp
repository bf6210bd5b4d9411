/*
 * Turns the text pactl prints into sinks, streams, modules or a single index, keeping no state
 * between calls. The two JSON readers pass through lista, which admits an array of objects and
 * nothing else, and take their indexes with indice_de; the module lines and the lone index go
 * through numero. A bad required field throws, so a caller never gets half a list, while an
 * unusable process id just leaves the stream without one.
 */
#include "plataforma/linux/pactl.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace pactl {

namespace {

using plataforma::ErrorPlataforma;
using json = nlohmann::json;

// The whole text must be digits: "", "-1" and "12 " all give nothing. Reading into 64 bits lets
// 4294967296 parse and then be refused by the range check.
std::optional<std::uint32_t> numero(const std::string& texto) {
    std::uint64_t n = 0;
    const char* fin = texto.data() + texto.size();
    const auto r = std::from_chars(texto.data(), fin, n);
    if (texto.empty() || r.ec != std::errc{} || r.ptr != fin ||
        n > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
}

std::uint32_t indice_de(const json& v, const char* clave) {
    const auto it = v.find(clave);
    // The JSON type must be an unsigned integer, so -1, 2.0 and "2" are refused rather than
    // converted.
    if (it == v.end() || !it->is_number_unsigned() ||
        it->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        throw ErrorPlataforma(std::string("pactl: una entrada sin '") + clave + "' válido");
    }
    return it->get<std::uint32_t>();
}

json lista(const std::string& texto) {
    // The false turns off the parser's own exceptions; bad text comes back as a discarded value
    // and is reported as ErrorPlataforma.
    json v = json::parse(texto, nullptr, false);
    if (v.is_discarded() || !v.is_array()) throw ErrorPlataforma("pactl: la lista no es JSON");
    for (const auto& e : v) {
        if (!e.is_object()) throw ErrorPlataforma("pactl: una entrada no es un objeto");
    }
    return v;
}

}  // namespace

std::vector<plataforma::SumideroSonido> leer_sumideros(const std::string& texto) {
    std::vector<plataforma::SumideroSonido> r;
    for (const auto& e : lista(texto)) {
        const auto nombre = e.find("name");
        if (nombre == e.end() || !nombre->is_string()) {
            throw ErrorPlataforma("pactl: un sumidero sin nombre");
        }
        r.push_back({indice_de(e, "index"), nombre->get<std::string>()});
    }
    return r;
}

std::vector<plataforma::FlujoSonido> leer_flujos(const std::string& texto) {
    std::vector<plataforma::FlujoSonido> r;
    for (const auto& e : lista(texto)) {
        plataforma::FlujoSonido f{indice_de(e, "index"), indice_de(e, "sink"), std::nullopt};
        const auto propiedades = e.find("properties");
        if (propiedades != e.end() && propiedades->is_object()) {
            const auto pid = propiedades->find("application.process.id");
            if (pid != propiedades->end() && pid->is_string()) {
                // The id is read from a JSON string, and 0 is treated like a missing one.
                if (const auto n = numero(pid->get<std::string>()); n && *n > 0) f.pid = *n;
            }
        }
        r.push_back(f);
    }
    return r;
}

std::vector<plataforma::ModuloSonido> leer_modulos(const std::string& texto) {
    std::vector<plataforma::ModuloSonido> r;
    std::istringstream lineas(texto);
    std::string linea;
    while (std::getline(lineas, linea)) {
        if (linea.empty()) continue;
        const auto t1 = linea.find('\t');
        // With no first tab t2 is npos as well, since t1 + 1 would wrap round to 0 and search from
        // the start.
        const auto t2 = t1 == std::string::npos ? t1 : linea.find('\t', t1 + 1);
        const auto indice = numero(linea.substr(0, t1));
        if (!indice || t1 == std::string::npos) {
            throw ErrorPlataforma("pactl: una línea de módulo ilegible");
        }
        std::string argumentos;
        if (t2 != std::string::npos) {
            const auto t3 = linea.find('\t', t2 + 1);
            // For "7<TAB>module-null-sink<TAB>sink_name=x<TAB>", t1 = 1, t2 = 18 and t3 = 30, so
            // the argument is the 30 - 18 - 1 = 11 characters from 19. Without a third tab it runs
            // to the end of the line.
            argumentos = linea.substr(t2 + 1, t3 == std::string::npos ? t3 : t3 - t2 - 1);
        }
        r.push_back({*indice, linea.substr(t1 + 1, t2 == std::string::npos ? t2 : t2 - t1 - 1),
                     argumentos});
    }
    return r;
}

std::uint32_t leer_indice(const std::string& texto) {
    std::string t = texto;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    // The line end is gone by now, as numero would refuse "23<LF>"; anything else around the
    // digits still fails.
    const auto n = numero(t);
    if (!n) throw ErrorPlataforma("pactl: no devolvió un índice");
    return *n;
}

}  // namespace pactl

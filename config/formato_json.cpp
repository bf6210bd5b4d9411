#include "config/formato_json.h"

namespace formato_json {

namespace {

const int SANGRIA = 4;

// nlohmann escapes every line feed inside a string, so each raw one is a line break of the
// layout and becomes CR LF.
std::string con_crlf(const std::string& texto) {
    std::string r;
    r.reserve(texto.size() + texto.size() / 8);
    for (char c : texto) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

}  // namespace

std::string escribir(const nlohmann::ordered_json& valor) {
    return con_crlf(valor.dump(SANGRIA, ' ', false));
}

std::string escribir_ascii(const nlohmann::ordered_json& valor) {
    return con_crlf(valor.dump(SANGRIA, ' ', true));
}

}  // namespace formato_json

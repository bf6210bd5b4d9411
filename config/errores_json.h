// Describes a JSON failure by its kind and, for a parse error, its byte position only.
// nlohmann's own message quotes the last bytes read, and our settings hold the obs-websocket
// password, so what() is never shown.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace errores_json {

// "JSON no válido (parse_error.101) en el byte 17", "número JSON fuera de rango
// (out_of_range.406)", ...
std::string describir(const nlohmann::json::exception& e);

}  // namespace errores_json

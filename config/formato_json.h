// The written layout of the JSON files the program keeps: four spaces of indentation per
// level, one member or element per line, ": " after a name, CR LF line ends and no line break
// after the closing brace. Both functions throw nlohmann::json::type_error for a text that is
// not valid UTF-8.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace formato_json {

// Characters outside ASCII as themselves, in UTF-8: our own settings file.
std::string escribir(const nlohmann::ordered_json& valor);
// Every character outside ASCII as \uXXXX (a surrogate pair beyond the BMP): OBS's
// config.json, which OBS may read with the system's code page.
std::string escribir_ascii(const nlohmann::ordered_json& valor);

}  // namespace formato_json

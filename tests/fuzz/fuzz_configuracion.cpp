// Reading the settings file, whatever it holds: no crash, always an object, a faithful
// rewrite, and never a byte of the file in a diagnostic line (it holds a password).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "config/formato_json.h"
#include "config/idioma.h"
#include "plataforma/simulada/simulada.h"

namespace {

const std::string& ruta() {
    static const std::string r = [] {
        auto carpeta =
            std::filesystem::temp_directory_path() / ("tamborel_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(carpeta);
        return (carpeta / "configuracion_tamborel.json").string();
    }();
    return r;
}

// The only lines a read may write: fixed words, a kind and numbers.
bool linea_permitida(const std::string& linea) {
    static const std::regex PERMITIDA(
        "Error al cargar configuración: (JSON no válido \\(parse_error\\.[0-9]+\\) en el byte "
        "[0-9]+|valor JSON fuera de rango \\(out_of_range\\.[0-9]+\\)|tipo JSON inesperado "
        "\\(type_error\\.[0-9]+\\)|el archivo comienza con una marca de orden de bytes|el "
        "contenido no es un objeto JSON)");
    return std::regex_match(linea, PERMITIDA);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    simulada::limpiar_registro();
    {
        std::ofstream f(ruta(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(datos), static_cast<std::streamsize>(largo));
    }
    const auto objeto = idioma::cargar_configuracion(ruta());
    if (!objeto.is_object()) std::abort();
    for (const auto& linea : simulada::registro()) {
        if (!linea_permitida(linea.texto)) std::abort();
    }
    // What was read is written back unchanged, in either layout.
    for (const std::string& texto :
         {formato_json::escribir(objeto), formato_json::escribir_ascii(objeto)}) {
        if (nlohmann::ordered_json::parse(texto) != objeto) std::abort();
    }
    return 0;
}

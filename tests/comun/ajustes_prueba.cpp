#include "tests/comun/ajustes_prueba.h"

#include <fstream>
#include <stdexcept>

#include "obs/hechos_obs.h"

namespace prueba {

std::string ajustes_con_clave(const std::string& clave, const std::string& idioma) {
    return "{\"idioma_sistema\": \"" + idioma + "\", \"" +
           std::string(hechos_obs::CLAVE_CONTRASENA) + "\": \"" + clave + "\"}";
}

std::filesystem::path ruta_ajustes(const std::filesystem::path& datos) {
    return datos / "TamborelCore" / "configuracion_tamborel.json";
}

void escribir_ajustes(const std::filesystem::path& datos, const std::string& texto) {
    const auto ruta = ruta_ajustes(datos);
    std::filesystem::create_directories(ruta.parent_path());
    std::ofstream archivo(ruta, std::ios::binary);
    if (!(archivo << texto)) throw std::runtime_error("no se pudo escribir " + ruta.string());
}

}  // namespace prueba

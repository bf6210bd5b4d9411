#include "config/recursos.h"

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace recursos {

namespace {

// The folder part of a path ("" when it has none).
std::string carpeta_de(const std::string& ruta) {
    auto corte = ruta.find_last_of(hechos::SEPARADOR);
    return corte == std::string::npos ? std::string() : ruta.substr(0, corte);
}

}  // namespace

std::string obtener_ruta_recurso(const std::string& nombre_archivo) {
    // The executable's real path, not the one it was started by: a start through PATH or a
    // relative path would otherwise point at the caller's working folder.
    const std::string carpeta = carpeta_de(plataforma::ruta_ejecutable());
    const std::string junto = carpeta + hechos::SEPARADOR + nombre_archivo;
    if (plataforma::existe_ruta(junto)) return junto;
    const std::string compartida = carpeta_de(carpeta) + hechos::SEPARADOR + "share" +
                                   hechos::SEPARADOR + "tamborel" + hechos::SEPARADOR +
                                   nombre_archivo;
    if (plataforma::existe_ruta(compartida)) return compartida;
    return junto;
}

}  // namespace recursos

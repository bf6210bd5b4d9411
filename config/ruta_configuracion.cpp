#include "config/ruta_configuracion.h"

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace ruta_configuracion {

namespace {

const std::string CARPETA = "TamborelCore";
const std::string ARCHIVO = "configuracion_tamborel.json";

}  // namespace

std::string obtener_ruta_configuracion() {
    const auto datos = plataforma::carpeta_datos_aplicacion();
    if (!datos || datos->empty()) return "";
    const std::string carpeta = *datos + hechos::SEPARADOR + CARPETA;
    plataforma::crear_carpetas(carpeta);
    return carpeta + hechos::SEPARADOR + ARCHIVO;
}

}  // namespace ruta_configuracion

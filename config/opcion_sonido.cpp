#include "config/opcion_sonido.h"

#include "config/idioma.h"

namespace opcion_sonido {

bool sonido_del_navegador() {
    const auto datos = idioma::cargar_configuracion(idioma::ruta_config());
    const auto it = datos.find(std::string(CLAVE));
    return it == datos.end() || !it->is_string() || it->get<std::string>() != OBS;
}

void asegurar_opcion() {
    const std::string ruta = idioma::ruta_config();
    if (ruta.empty()) return;
    const auto leida = idioma::leer_configuracion(ruta);
    // An unreadable file is the language unit's to report and keep; nothing is added to it.
    if (!leida.objeto || leida.objeto->contains(std::string(CLAVE))) return;
    auto datos = *leida.objeto;
    datos[std::string(CLAVE)] = std::string(NAVEGADOR);
    idioma::guardar_configuracion(ruta, datos);
}

}  // namespace opcion_sonido

#include "app/instancia_en_marcha.h"

#include <string>

#include "plataforma/plataforma.h"

namespace instancia_en_marcha {

bool mostrar_su_panel() {
    try {
        const std::string nuestro = plataforma::nombre_ejecutable(plataforma::proceso_propio());
        for (const auto& d : plataforma::describir_ventanas(plataforma::enumerar_ventanas())) {
            // The note above the panel and any box of it are owned by the panel.
            if (!d.existe || d.propia || !d.pid || d.con_dueno) continue;
            if (!d.visible && !d.minimizada) continue;
            try {
                if (plataforma::nombre_ejecutable(*d.pid) != nuestro) continue;
            } catch (const plataforma::ErrorPlataforma&) {
                continue;  // a process that has just ended
            }
            return plataforma::mostrar_ventana(d.ventana);
        }
    } catch (const plataforma::ErrorPlataforma& e) {
        plataforma::escribir_linea(std::string(" No se pudo buscar el panel en marcha: ") +
                                   e.what());
    }
    return false;
}

}  // namespace instancia_en_marcha

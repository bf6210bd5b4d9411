/*
 * Filters one fresh listing of the system's windows down to OBS's boxes, then raises or closes
 * them; each action takes its own listing, so no window handle is kept between calls.
 */
#include "obs/cajas_obs.h"

#include <string>

#include "plataforma/hechos.h"

namespace cajas_obs {

namespace {

// A window with no pid, or whose process cannot be named, counts as not OBS's, so one failure
// drops that window and not the whole list.
bool de_obs(const plataforma::DescripcionVentana& d) {
    if (!d.pid) return false;
    try {
        return hechos::es_proceso_obs(plataforma::nombre_ejecutable(*d.pid));
    } catch (const plataforma::ErrorPlataforma&) {
        return false;
    }
}

// A failed listing becomes an empty one, which leaves the callers nothing to act on.
std::vector<plataforma::DescripcionVentana> descritas() {
    try {
        return plataforma::describir_ventanas(plataforma::enumerar_ventanas());
    } catch (const plataforma::ErrorPlataforma&) {
        return {};
    }
}

}  // namespace

std::vector<plataforma::Ventana> cajas_abiertas() {
    std::vector<plataforma::Ventana> r;
    for (const plataforma::DescripcionVentana& d : descritas()) {
        // The process name is looked up last, only for windows that passed every other test.
        if (d.visible && !d.minimizada && !d.propia && d.con_dueno &&
            !plataforma::con_minimizar(d.ventana) && de_obs(d)) {
            r.push_back(d.ventana);
        }
    }
    return r;
}

void mostrar_cajas() {
    for (const plataforma::Ventana v : cajas_abiertas()) {
        plataforma::elevar_ventana(v);
        plataforma::traer_al_frente(v);
        plataforma::escribir_linea(" Caja de OBS al frente: " + plataforma::titulo_ventana(v));
    }
}

void cerrar_cajas() {
    for (const plataforma::Ventana v : cajas_abiertas()) {
        // Read before the close request, since the window may be gone afterwards.
        const std::string titulo = plataforma::titulo_ventana(v);
        if (plataforma::cerrar_ventana(v)) {
            plataforma::escribir_linea(" Caja de OBS cerrada: " + titulo);
        }
    }
}

}  // namespace cajas_obs

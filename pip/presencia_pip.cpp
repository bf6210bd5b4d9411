#include "pip/presencia_pip.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace presencia_pip {

namespace {

using plataforma::DescripcionVentana;

// The owner's executable name in lower case, or nothing when the process cannot be named.
std::optional<std::string> proceso_de(const DescripcionVentana& d) {
    if (!d.pid) return std::nullopt;
    try {
        std::string nombre = plataforma::nombre_ejecutable(*d.pid);
        std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return nombre;
    } catch (const plataforma::ErrorPlataforma&) {
        return std::nullopt;
    }
}

// A window the sweeps look at: visible and not minimised (nothing on the screen to record or to
// close), and not one of the program's own, which is never looked at further.
bool a_la_vista(const DescripcionVentana& d) { return d.visible && !d.minimizada && !d.propia; }

std::string tamano_texto(const plataforma::Rectangulo& r) {
    return std::to_string(r.ancho()) + "x" + std::to_string(r.alto());
}

// One window of the presence check: true when it is confirmed. Every browser window on the
// screen is inspected; only a PiP window (hechos::es_ventana_pip) is confirmed.
bool revisar_candidata(const DescripcionVentana& d, const plataforma::Tamano& pantalla) {
    if (!a_la_vista(d)) return false;
    const std::optional<std::string> proceso = proceso_de(d);
    if (!proceso || !hechos::es_navegador(*proceso)) return false;
    if (!d.rectangulo || !d.clase) return false;  // gone while it was described
    const plataforma::Rectangulo& r = *d.rectangulo;
    const std::string& clase = *d.clase;
    plataforma::escribir_linea(" Revisando hwnd=" + std::to_string(d.ventana) + ", proceso=" +
                               *proceso + ", clase=" + clase + ", tamaño=" + tamano_texto(r));
    if (!hechos::es_ventana_pip(d, *proceso, pantalla)) return false;
    plataforma::escribir_linea(" Confirmado PiP (" + tamano_texto(r) + ", clase=" + clase + ")");
    return true;
}

// The screen's size, or nothing when it cannot be read (no display): neither sweep reports a
// failure to its caller, and without it no window can be judged.
std::optional<plataforma::Tamano> pantalla_o_nada() {
    try {
        return plataforma::tamano_pantalla();
    } catch (const plataforma::ErrorPlataforma&) {
        return std::nullopt;
    }
}

// Every window of the list, described in one go; none when the list cannot be obtained.
std::vector<DescripcionVentana> ventanas_o_ninguna() {
    try {
        return plataforma::describir_ventanas(plataforma::enumerar_ventanas());
    } catch (const plataforma::ErrorPlataforma&) {
        return {};
    }
}

}  // namespace

bool pip_activo() {
    bool confirmado = false;
    if (const auto pantalla = pantalla_o_nada()) {
        for (const DescripcionVentana& d : ventanas_o_ninguna()) {
            if (revisar_candidata(d, *pantalla)) {
                confirmado = true;
                break;  // later windows would be skipped without a line anyway
            }
        }
    }
    plataforma::escribir_linea(std::string(" Resultado final pip_activo=") +
                               (confirmado ? "True" : "False"));
    return confirmado;
}

void cerrar_ventanas_pip() {
    const auto pantalla = pantalla_o_nada();
    if (!pantalla) return;  // nothing can be judged, so nothing is closed
    plataforma::escribir_linea(" Buscando ventanas Chrome/Edge menores que " +
                               std::to_string(pantalla->ancho) + "x" +
                               std::to_string(pantalla->alto) + "...");
    for (const DescripcionVentana& d : ventanas_o_ninguna()) {
        if (!a_la_vista(d)) continue;
        const std::optional<std::string> proceso = proceso_de(d);
        if (!proceso || !hechos::es_ventana_pip(d, *proceso, *pantalla)) continue;
        plataforma::escribir_linea(" Cerrando ventana PiP detectada (" +
                                   tamano_texto(*d.rectangulo) + ")");
        plataforma::cerrar_ventana(d.ventana);  // its result is not looked at
    }
}

}  // namespace presencia_pip

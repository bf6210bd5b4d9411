#include "pip/presencia_pip.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace presencia_pip {

namespace {

using plataforma::Ventana;

// The owner's executable name in lower case, or nothing when the process cannot be named.
std::optional<std::string> proceso_de(Ventana v) {
    try {
        std::string nombre = plataforma::nombre_ejecutable(plataforma::pid_de_ventana(v));
        std::transform(nombre.begin(), nombre.end(), nombre.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return nombre;
    } catch (const plataforma::ErrorPlataforma&) {
        return std::nullopt;
    }
}

bool menor_que_pantalla(const plataforma::Rectangulo& r, const plataforma::Tamano& pantalla) {
    return r.ancho() < pantalla.ancho && r.alto() < pantalla.alto;
}

std::string tamano_texto(const plataforma::Rectangulo& r) {
    return std::to_string(r.ancho()) + "x" + std::to_string(r.alto());
}

// One window of the presence check: true when it is confirmed.
bool revisar_candidata(Ventana v, const plataforma::Tamano& pantalla) {
    if (!plataforma::es_visible(v)) return false;
    const auto proceso = proceso_de(v);
    if (!proceso || !hechos::es_navegador(*proceso)) return false;
    plataforma::Rectangulo r;
    std::string clase;
    try {
        r = plataforma::rectangulo_ventana(v);
        clase = plataforma::clase_ventana(v);
    } catch (const plataforma::ErrorPlataforma&) {
        return false;  // gone while we looked at it
    }
    plataforma::escribir_linea(" Revisando hwnd=" + std::to_string(v) + ", proceso=" + *proceso +
                               ", clase=" + clase + ", tamaño=" + tamano_texto(r));
    if (clase != hechos::CLASE_PIP || !menor_que_pantalla(r, pantalla)) return false;
    plataforma::escribir_linea(" Confirmado PiP (" + tamano_texto(r) + ", clase=" + clase + ")");
    return true;
}

std::vector<Ventana> ventanas_o_ninguna() {
    try {
        return plataforma::enumerar_ventanas();
    } catch (const plataforma::ErrorPlataforma&) {
        return {};  // neither sweep reports a failure to its caller
    }
}

}  // namespace

bool pip_activo() {
    const plataforma::Tamano pantalla = plataforma::tamano_pantalla();
    bool confirmado = false;
    for (const Ventana v : ventanas_o_ninguna()) {
        if (revisar_candidata(v, pantalla)) {
            confirmado = true;
            break;  // later windows would be skipped without a line anyway
        }
    }
    plataforma::escribir_linea(std::string(" Resultado final pip_activo=") +
                               (confirmado ? "True" : "False"));
    return confirmado;
}

void cerrar_ventanas_pip() {
    const plataforma::Tamano pantalla = plataforma::tamano_pantalla();
    plataforma::escribir_linea(" Buscando ventanas Chrome/Edge menores que " +
                               std::to_string(pantalla.ancho) + "x" +
                               std::to_string(pantalla.alto) + "...");
    for (const Ventana v : ventanas_o_ninguna()) {
        if (!plataforma::es_visible(v)) continue;
        const auto proceso = proceso_de(v);
        plataforma::Rectangulo r;
        try {
            r = plataforma::rectangulo_ventana(v);
        } catch (const plataforma::ErrorPlataforma&) {
            continue;
        }
        if (!proceso || !hechos::es_navegador(*proceso) || !menor_que_pantalla(r, pantalla)) {
            continue;
        }
        plataforma::escribir_linea(" Cerrando ventana PiP detectada (" + tamano_texto(r) + ")");
        plataforma::cerrar_ventana(v);  // its result is not looked at
    }
}

}  // namespace presencia_pip

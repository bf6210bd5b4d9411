// The simulated desktop's primary screen: a rectangle that a test sets, origin included, so
// that placing windows on a screen that does not start at (0, 0) can be tested too.
#include "plataforma/plataforma.h"
#include "plataforma/simulada/estado.h"

namespace plataforma {

using simulada::interno::estado;

Rectangulo rectangulo_pantalla() {
    auto& e = estado();
    std::lock_guard<std::mutex> c(e.cerrojo);
    if (e.pantalla_falla) throw ErrorPlataforma("no se puede leer el tamaño de la pantalla");
    return e.pantalla;
}

Tamano tamano_pantalla() {
    const Rectangulo area = rectangulo_pantalla();
    return {area.ancho(), area.alto()};
}

}  // namespace plataforma

// The seam's window and screen functions on Linux, answered by X11.
#include "plataforma/linux/escritorio_x11.h"
#include "plataforma/plataforma.h"

namespace plataforma {

std::vector<Ventana> enumerar_ventanas() { return por_x11::enumerar_ventanas(); }
bool es_ventana(Ventana v) { return por_x11::es_ventana(v); }
bool es_visible(Ventana v) { return por_x11::es_visible(v); }
bool esta_minimizada(Ventana v) { return por_x11::esta_minimizada(v); }
bool tiene_dueno(Ventana v) { return por_x11::tiene_dueno(v); }
std::string titulo_ventana(Ventana v) { return por_x11::titulo_ventana(v); }
bool siempre_encima(Ventana v) { return por_x11::siempre_encima(v); }
bool con_maximizar(Ventana v) { return por_x11::con_maximizar(v); }
bool de_herramienta(Ventana v) { return por_x11::de_herramienta(v); }
std::optional<std::string> rol_ventana(Ventana v) { return por_x11::rol_ventana(v); }
std::string clase_ventana(Ventana v) { return por_x11::clase_ventana(v); }
std::string instancia_ventana(Ventana v) { return por_x11::instancia_ventana(v); }
Rectangulo rectangulo_ventana(Ventana v) { return por_x11::rectangulo_ventana(v); }
Pid pid_de_ventana(Ventana v) { return por_x11::pid_de_ventana(v); }
bool mover_ventana(Ventana v, int x, int y, int w, int h) {
    return por_x11::mover_ventana(v, x, y, w, h);
}
bool cerrar_ventana(Ventana v) { return por_x11::cerrar_ventana(v); }
bool minimizar_ventana(Ventana v) { return por_x11::minimizar_ventana(v); }
bool con_minimizar(Ventana v) { return por_x11::con_minimizar(v); }
bool traer_al_frente(Ventana v) { return por_x11::traer_al_frente(v); }
Rectangulo rectangulo_pantalla() { return por_x11::rectangulo_pantalla(); }
Tamano tamano_pantalla() { return por_x11::tamano_pantalla(); }
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas) {
    return por_x11::describir_ventanas(ventanas);
}

}  // namespace plataforma

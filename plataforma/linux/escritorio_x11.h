// The window and screen questions of the seam as X11 answers them (ventanas.cpp, pantalla.cpp):
// the whole desktop in an X11 session, and the XWayland windows of a Wayland one. The seam's
// own functions (escritorio.cpp) choose between these and the compositor's answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma::por_x11 {

std::vector<Ventana> enumerar_ventanas();
bool es_ventana(Ventana v);
bool es_visible(Ventana v);
bool esta_minimizada(Ventana v);
bool tiene_dueno(Ventana v);
std::string titulo_ventana(Ventana v);
bool siempre_encima(Ventana v);
bool con_maximizar(Ventana v);
bool de_herramienta(Ventana v);
std::optional<std::string> rol_ventana(Ventana v);
std::string clase_ventana(Ventana v);
std::string instancia_ventana(Ventana v);
Rectangulo rectangulo_ventana(Ventana v);
Pid pid_de_ventana(Ventana v);
bool mover_ventana(Ventana v, int x, int y, int w, int h);
bool cerrar_ventana(Ventana v);
bool minimizar_ventana(Ventana v);
bool con_minimizar(Ventana v);
bool traer_al_frente(Ventana v);
Rectangulo rectangulo_pantalla();
Tamano tamano_pantalla();
bool hay_compositor();
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas);

}  // namespace plataforma::por_x11

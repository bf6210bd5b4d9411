// The window and screen questions of the seam as sway answers them over its IPC socket, for
// the windows of native Wayland clients. A handle is the container's id with bit 32 set
// (ventana_de_sway), so it can never be an XID (29 bits): the two back ends' handles share
// one list without a clash, and each question goes to the back end its handle names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plataforma/linux/arbol_sway.h"
#include "plataforma/plataforma.h"

namespace plataforma::por_sway {

constexpr Ventana MARCA = Ventana{1} << 32;
constexpr bool es_de_sway(Ventana v) { return (v >> 32) == 1; }
constexpr Ventana ventana_de_sway(std::int64_t id) {
    return MARCA | (static_cast<Ventana>(id) & 0xFFFFFFFFu);
}
constexpr std::int64_t id_de(Ventana v) { return static_cast<std::int64_t>(v & 0xFFFFFFFFu); }

// Whether sway answers on its socket in this Wayland session: read at every call, so that a
// compositor started or gone meanwhile is seen.
bool disponible();
// The tree's windows as they are now; nothing when sway does not answer.
std::optional<std::vector<sway::VentanaSway>> ventanas();
// The handle of one of them in the seam's list: XWayland's windows keep their XID, for X11
// answers their questions (and OBS's X11 capture finds them by it); the others get a sway
// handle. 0 for an XWayland window whose XID sway does not give.
Ventana ventana_en_lista(const sway::VentanaSway& v);

bool es_ventana(Ventana v);
bool es_visible(Ventana v);
bool esta_minimizada(Ventana v);
std::string titulo_ventana(Ventana v);
std::string clase_ventana(Ventana v);
Rectangulo rectangulo_ventana(Ventana v);
Pid pid_de_ventana(Ventana v);
bool mover_ventana(Ventana v, int x, int y, int w, int h);
bool cerrar_ventana(Ventana v);
bool traer_al_frente(Ventana v);
// The description of one window of the tree, as the single questions answer them.
DescripcionVentana describir(const sway::VentanaSway& v);
Rectangulo rectangulo_pantalla();
// The identifier xdg-desktop-portal-wlr's chooser names the window by; nothing when sway
// gives none (before 1.11) or the window has gone.
std::optional<std::string> identificador_ventana(Ventana v);

}  // namespace plataforma::por_sway

// The seam's window and screen functions on Linux. In a Wayland session whose compositor
// speaks sway's IPC (WAYLAND_DISPLAY and SWAYSOCK, and the socket answers) the compositor lists
// the windows and names the screen, and answers for its native Wayland windows; XWayland's
// windows keep their XIDs and X11 answers for them, so a browser started under XWayland is
// handled and captured as on an X11 desktop. Anywhere else X11 answers everything. The choice
// is made at every call, by the handle for a window and by the session for a list.
#include "plataforma/linux/escritorio_sway.h"
#include "plataforma/linux/escritorio_x11.h"
#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

using por_sway::es_de_sway;

}  // namespace

std::vector<Ventana> enumerar_ventanas() {
    if (!por_sway::disponible()) return por_x11::enumerar_ventanas();
    auto lista = por_sway::ventanas();
    if (!lista) throw ErrorPlataforma("no se puede leer el árbol de ventanas de sway");
    std::vector<Ventana> r;
    for (const sway::VentanaSway& v : *lista) {
        if (Ventana w = por_sway::ventana_en_lista(v)) r.push_back(w);
    }
    return r;
}

bool es_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::es_ventana(v) : por_x11::es_ventana(v);
}
bool es_visible(Ventana v) {
    return es_de_sway(v) ? por_sway::es_visible(v) : por_x11::es_visible(v);
}
bool esta_minimizada(Ventana v) {
    return es_de_sway(v) ? por_sway::esta_minimizada(v) : por_x11::esta_minimizada(v);
}
// Wayland tells a compositor's clients nothing of another window's parent.
bool tiene_dueno(Ventana v) { return !es_de_sway(v) && por_x11::tiene_dueno(v); }
std::string titulo_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::titulo_ventana(v) : por_x11::titulo_ventana(v);
}
// Wayland has no always-on-top state a client could set or read.
bool siempre_encima(Ventana v) { return !es_de_sway(v) && por_x11::siempre_encima(v); }
bool con_maximizar(Ventana v) { return !es_de_sway(v) && por_x11::con_maximizar(v); }
bool de_herramienta(Ventana v) { return !es_de_sway(v) && por_x11::de_herramienta(v); }
// WM_WINDOW_ROLE is X11's; a Wayland window has none.
std::optional<std::string> rol_ventana(Ventana v) {
    if (es_de_sway(v)) return std::nullopt;
    return por_x11::rol_ventana(v);
}
std::string clase_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::clase_ventana(v) : por_x11::clase_ventana(v);
}
std::string instancia_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::clase_ventana(v) : por_x11::instancia_ventana(v);
}
Rectangulo rectangulo_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::rectangulo_ventana(v) : por_x11::rectangulo_ventana(v);
}
Pid pid_de_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::pid_de_ventana(v) : por_x11::pid_de_ventana(v);
}
bool mover_ventana(Ventana v, int x, int y, int w, int h) {
    return es_de_sway(v) ? por_sway::mover_ventana(v, x, y, w, h)
                         : por_x11::mover_ventana(v, x, y, w, h);
}
bool cerrar_ventana(Ventana v) {
    return es_de_sway(v) ? por_sway::cerrar_ventana(v) : por_x11::cerrar_ventana(v);
}
// sway has no minimised state: its scratchpad would hide the window where its user does not
// look for it. So no Wayland window is minimised for the user, nor offers to be.
bool minimizar_ventana(Ventana v) { return !es_de_sway(v) && por_x11::minimizar_ventana(v); }
bool con_minimizar(Ventana v) { return !es_de_sway(v) && por_x11::con_minimizar(v); }
// The window manager's activation on a pager's behalf (sway's focus) restores a minimised window
// as well.
bool mostrar_ventana(Ventana v) { return traer_al_frente(v); }
bool traer_al_frente(Ventana v) {
    return es_de_sway(v) ? por_sway::traer_al_frente(v) : por_x11::traer_al_frente(v);
}

Rectangulo rectangulo_pantalla() {
    return por_sway::disponible() ? por_sway::rectangulo_pantalla()
                                  : por_x11::rectangulo_pantalla();
}
// A Wayland compositor composites by its nature.
bool hay_compositor() { return por_sway::disponible() || por_x11::hay_compositor(); }
Tamano tamano_pantalla() {
    const Rectangulo area = rectangulo_pantalla();
    return {area.ancho(), area.alto()};
}

// The sway windows from one tree, the X11 ones in one batch of X11 requests.
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas) {
    std::vector<DescripcionVentana> r(ventanas.size());
    std::vector<Ventana> de_x11;
    std::vector<std::size_t> donde_x11;
    bool hay_sway = false;
    for (std::size_t i = 0; i < ventanas.size(); ++i) {
        r[i].ventana = ventanas[i];
        if (es_de_sway(ventanas[i])) {
            hay_sway = true;
        } else {
            de_x11.push_back(ventanas[i]);
            donde_x11.push_back(i);
        }
    }
    if (hay_sway) {
        const auto arbol = por_sway::ventanas();
        for (std::size_t i = 0; arbol && i < ventanas.size(); ++i) {
            if (!es_de_sway(ventanas[i])) continue;
            for (const sway::VentanaSway& w : *arbol) {
                if (w.id == por_sway::id_de(ventanas[i])) r[i] = por_sway::describir(w);
            }
        }
    }
    if (!de_x11.empty()) {
        auto x = por_x11::describir_ventanas(de_x11);
        for (std::size_t j = 0; j < x.size(); ++j) r[donde_x11[j]] = std::move(x[j]);
    }
    return r;
}

}  // namespace plataforma

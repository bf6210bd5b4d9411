// Every question asks sway afresh (one GET_TREE), as the X11 side asks its server: the tree
// of a desktop is a few kilobytes, and a cached one would answer for windows that have gone.
#include "plataforma/linux/escritorio_sway.h"

#include "plataforma/linux/ipc_sway.h"

namespace plataforma::por_sway {

namespace {

std::optional<sway::VentanaSway> buscar(Ventana v) {
    if (!es_de_sway(v)) return std::nullopt;
    auto lista = ventanas();
    if (!lista) return std::nullopt;
    for (sway::VentanaSway& w : *lista) {
        if (w.id == id_de(v)) return std::move(w);
    }
    return std::nullopt;
}

sway::VentanaSway exigir(Ventana v) {
    auto w = buscar(v);
    if (!w) throw ErrorPlataforma("la ventana " + std::to_string(v) + " ya no existe");
    return std::move(*w);
}

// Runs commands on one container; true when sway reports each of them done.
bool ordenar(Ventana v, const std::string& ordenes) {
    if (!es_de_sway(v)) return false;
    auto respuesta =
        sway::preguntar(sway::Mensaje::run_command, sway::criterio(id_de(v)) + " " + ordenes);
    return respuesta && sway::leer_resultado_orden(*respuesta).value_or(false);
}

}  // namespace

bool disponible() { return sway::conexion() != nullptr; }

std::optional<std::vector<sway::VentanaSway>> ventanas() {
    auto arbol = sway::preguntar(sway::Mensaje::get_tree);
    if (!arbol) return std::nullopt;
    return sway::leer_arbol(*arbol);
}

Ventana ventana_en_lista(const sway::VentanaSway& v) {
    if (v.shell == "xwayland") return v.x11.value_or(0);
    return ventana_de_sway(v.id);
}

bool es_ventana(Ventana v) { return buscar(v).has_value(); }

// sway lists mapped views only; a window in the scratchpad is hidden as a minimised one is.
bool es_visible(Ventana v) { return buscar(v).has_value(); }
bool esta_minimizada(Ventana v) {
    auto w = buscar(v);
    return w && w->escondida;
}

std::string titulo_ventana(Ventana v) {
    auto w = buscar(v);
    return w ? w->titulo : "";
}

// A Wayland window's only class is its app_id; Chromium leaves its PiP window's empty.
std::string clase_ventana(Ventana v) { return exigir(v).app_id.value_or(""); }

Rectangulo rectangulo_ventana(Ventana v) { return exigir(v).rectangulo; }

Pid pid_de_ventana(Ventana v) {
    auto w = exigir(v);
    if (!w.pid) throw ErrorPlataforma("la ventana " + std::to_string(v) + " no dice su proceso");
    return *w.pid;
}

// sway keeps a tiled window's size to its layout, so the window floats first; a full-screen
// one would not move at all. "resize set" sizes the container with its borders, "move
// absolute position" places its corner on the layout, where "rect" reads it back.
bool mover_ventana(Ventana v, int x, int y, int w, int h) {
    return ordenar(v, "fullscreen disable, floating enable, resize set " + std::to_string(w) + " " +
                          std::to_string(h) + ", move absolute position " + std::to_string(x) +
                          " " + std::to_string(y));
}

// "kill" asks the client to close its window (xdg_toplevel.close), as WM_CLOSE does.
bool cerrar_ventana(Ventana v) { return ordenar(v, "kill"); }

bool traer_al_frente(Ventana v) { return ordenar(v, "focus"); }

DescripcionVentana describir(const sway::VentanaSway& v) {
    DescripcionVentana d;
    d.ventana = ventana_de_sway(v.id);
    d.existe = true;
    d.visible = true;
    d.minimizada = v.escondida;
    d.nativa_wayland = true;
    d.pid = v.pid;
    d.propia = d.pid && *d.pid == proceso_propio();
    if (!d.propia) d.titulo = v.titulo;
    d.clase = v.app_id.value_or("");
    d.instancia = d.clase;
    d.rectangulo = v.rectangulo;
    return d;
}

Rectangulo rectangulo_pantalla() {
    auto respuesta = sway::preguntar(sway::Mensaje::get_outputs);
    auto salidas = respuesta ? sway::leer_salidas(*respuesta) : std::nullopt;
    auto principal = salidas ? sway::salida_principal(*salidas) : std::nullopt;
    if (!principal) throw ErrorPlataforma("sway no dice el tamaño de su pantalla");
    return *principal;
}

std::optional<std::string> identificador_ventana(Ventana v) {
    auto w = buscar(v);
    if (!w) return std::nullopt;
    return w->identificador;
}

}  // namespace plataforma::por_sway

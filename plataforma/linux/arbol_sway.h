// What sway's IPC answers, read without a system call: the layout tree of GET_TREE, the
// outputs of GET_OUTPUTS, the results of RUN_COMMAND and the window events of a SUBSCRIBE.
// sway writes them (sway/ipc-json.c) and any wlroots compositor speaking the same protocol
// may too, so every field is optional here: a field missing or of the wrong type reads as
// absent, a reply that is not JSON of the expected shape reads as nothing, and no input
// makes these functions throw or recurse without bound.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace sway {

// One window (a container holding a view) of the tree.
struct VentanaSway {
    std::int64_t id = 0;                   // the container's id, as [con_id=N] names it
    std::optional<plataforma::Pid> pid;    // its client's process
    std::optional<std::string> app_id;     // xdg_shell's app_id; nothing when unset or XWayland
    std::string titulo;                    // "name"; empty while the client has set none
    std::string shell;                     // "xdg_shell", "xwayland"
    plataforma::Rectangulo rectangulo;     // "rect": the container with its borders, on the layout
    std::optional<std::uint32_t> x11;      // XWayland's window id ("window")
    std::optional<std::string> clase;      // XWayland's WM_CLASS class ("window_properties")
    std::optional<std::string> instancia;  // XWayland's WM_CLASS instance
    std::optional<std::string> rol;        // XWayland's WM_WINDOW_ROLE
    // ext-foreign-toplevel-list's identifier, which xdg-desktop-portal-wlr's chooser names
    // a window by.
    std::optional<std::string> identificador;
    bool flotante = false;   // type "floating_con"
    bool visible = false;    // "visible": on a shown workspace and not covered by a full screen
    bool escondida = false;  // in the scratchpad (workspace "__i3_scratch"), off every output
    bool pantalla_completa = false;  // "fullscreen_mode" other than 0
    friend bool operator==(const VentanaSway&, const VentanaSway&) = default;
};

// The windows of a GET_TREE reply, topmost first as far as the tree tells it: floating
// windows above tiled ones, and among a workspace's floating windows the last listed (the
// one raised last) first. Nothing when the reply is not a tree.
std::optional<std::vector<VentanaSway>> leer_arbol(const std::string& json);

struct SalidaSway {
    std::string nombre;
    bool activa = false;
    bool enfocada = false;
    plataforma::Rectangulo rectangulo;
    friend bool operator==(const SalidaSway&, const SalidaSway&) = default;
};
// The outputs of a GET_OUTPUTS reply, in its order; nothing when it is not a list.
std::optional<std::vector<SalidaSway>> leer_salidas(const std::string& json);
// The screen that windows are placed on: the focused active output, else the first active
// one. Nothing when no output is active or has a size.
std::optional<plataforma::Rectangulo> salida_principal(const std::vector<SalidaSway>& salidas);

// A RUN_COMMAND reply: one result per command run. True when every one succeeded, false
// when one failed, nothing when the reply is not such a list (an empty list included).
std::optional<bool> leer_resultado_orden(const std::string& json);

// A "window" event: what changed ("new", "close", "title", "move", "floating", ...) and the
// container it is about.
struct EventoVentana {
    std::string cambio;
    VentanaSway ventana;
    friend bool operator==(const EventoVentana&, const EventoVentana&) = default;
};
std::optional<EventoVentana> leer_evento_ventana(const std::string& json);

// A command's criteria for one container, as [con_id=N].
std::string criterio(std::int64_t id);

}  // namespace sway

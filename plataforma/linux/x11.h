// The X11 side of the desktop: one XCB connection per thread (the GUI thread and the scan
// thread each get their own), opened on first use, and the few property reads and client
// messages the window functions are made of. Every reply's error is looked at: an X error
// (a window that has gone, most often) comes back as an empty result, never as the end of
// the program, since XCB, unlike Xlib, has no default handler that exits.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace x11 {

struct Atomos {
    xcb_atom_t utf8_string;
    xcb_atom_t wm_state;
    xcb_atom_t wm_protocols;
    xcb_atom_t wm_delete_window;
    xcb_atom_t wm_change_state;
    xcb_atom_t wm_window_role;
    xcb_atom_t net_supporting_wm_check;
    xcb_atom_t net_client_list;
    xcb_atom_t net_client_list_stacking;
    xcb_atom_t net_wm_name;
    xcb_atom_t net_wm_pid;
    xcb_atom_t net_wm_state;
    xcb_atom_t net_wm_state_hidden;
    xcb_atom_t net_wm_state_above;
    xcb_atom_t net_wm_state_maximized_vert;
    xcb_atom_t net_wm_state_maximized_horz;
    xcb_atom_t net_wm_state_fullscreen;
    xcb_atom_t net_frame_extents;
    xcb_atom_t net_close_window;
    xcb_atom_t net_active_window;
    xcb_atom_t net_moveresize_window;
    xcb_atom_t net_wm_window_type;
    xcb_atom_t net_wm_window_type_dialog;
};

// What the scan's wait (esperar_cambio_ventanas) has asked this connection to be told of, and
// whether a change it was told of has not woken a wait yet. Nothing else selects events.
struct Vigilancia {
    bool raiz = false;               // the root's changes are selected
    bool sin_gestor = false;         // ...as its children's (no _NET_CLIENT_LIST to watch)
    xcb_window_t ventana = XCB_NONE;  // the window whose own changes are selected
    bool cambio = false;             // one came and no wait has taken it yet
};

struct Conexion {
    xcb_connection_t* c = nullptr;
    xcb_window_t raiz = XCB_NONE;
    Atomos atomos{};
    Vigilancia vigilancia{};
};

// Takes every event and error that has queued up in the connection, keeping of them only
// whether one was a change that the scan's wait watches for (Vigilancia::cambio): errors of
// unchecked requests and events nobody waits for would otherwise make the queue grow.
void vaciar(Conexion& x);

// The calling thread's connection, opened (or opened again after the server went away) on
// demand; nullptr when no display can be reached.
Conexion* conexion();
// Whether xcb_connect reaches $DISPLAY at all (a throw-away connection).
bool pantalla_alcanzable();

struct Propiedad {
    xcb_atom_t tipo = XCB_NONE;  // XCB_NONE: the window has no such property
    std::uint8_t formato = 0;
    std::string datos;
};

// A property's whole value; nothing when the window has gone or the read failed.
std::optional<Propiedad> leer_propiedad(Conexion& x, xcb_window_t v, xcb_atom_t nombre);
// The same in two halves, so that many requests can be sent before the first reply is read.
// Every request sent must have its reply taken, or it stays in the connection.
xcb_get_property_cookie_t pedir_propiedad(Conexion& x, xcb_window_t v, xcb_atom_t nombre);
std::optional<Propiedad> recibir_propiedad(Conexion& x, xcb_get_property_cookie_t galleta);
// The values of a 32-bit property (CARDINAL, WINDOW, ATOM lists); empty for other formats.
std::vector<std::uint32_t> valores_32(const Propiedad& p);

// Sends a 32-bit client message and checks that the server took it.
bool enviar_mensaje(Conexion& x, xcb_window_t destino, std::uint32_t mascara, xcb_window_t v,
                    xcb_atom_t tipo, const std::array<std::uint32_t, 5>& datos);
// The same, to the root window as EWMH asks for requests meant for the window manager.
bool pedir_al_gestor(Conexion& x, xcb_window_t v, xcb_atom_t tipo,
                     const std::array<std::uint32_t, 5>& datos);

// Whether an EWMH window manager is running: _NET_SUPPORTING_WM_CHECK on the root names a
// window that still exists and names itself (a stale property left by a dead one does not).
bool hay_gestor(Conexion& x);
// Whether a checked request came back without an error.
bool sin_error(Conexion& x, xcb_void_cookie_t galleta);

}  // namespace x11

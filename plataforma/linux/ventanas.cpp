// The window functions on X11 with an EWMH window manager (openbox, KWin, Mutter...), which
// the seam's own (escritorio.cpp) call for an X11 window. A handle is the client window's XID,
// the one _NET_CLIENT_LIST_STACKING names. Every call asks the server afresh; a window that
// has gone makes that call fail.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "plataforma/linux/escritorio_x11.h"
#include "plataforma/linux/x11.h"
#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

// WM_STATE values (ICCCM 4.1.3.1).
constexpr std::uint32_t ESTADO_ICONICO = 3;
// _NET_WM_STATE actions and the source of our requests: a pager, which window managers obey
// without their focus-stealing rules.
constexpr std::uint32_t QUITAR_ESTADO = 0;
constexpr std::uint32_t FUENTE_PAGINADOR = 2;
// _NET_MOVERESIZE_WINDOW: north-west gravity (x, y name the frame's corner) and x, y, w, h.
constexpr std::uint32_t MOVER_BANDERAS = 1u | (0xFu << 8) | (FUENTE_PAGINADOR << 12);
// How long a move waits for the server to report the new geometry, and how often it looks.
constexpr auto ESPERA_MOVER = std::chrono::milliseconds(500);
constexpr auto PASO_MOVER = std::chrono::milliseconds(10);

template <typename T>
std::unique_ptr<T, decltype(&std::free)> tomar(T* r) {
    return {r, &std::free};
}

x11::Conexion& exigir_conexion() {
    x11::Conexion* x = x11::conexion();
    if (!x) throw ErrorPlataforma("no se puede abrir la pantalla X11");
    return *x;
}

[[noreturn]] void ventana_ausente(Ventana v) {
    throw ErrorPlataforma("la ventana " + std::to_string(v) + " ya no existe");
}

// An XID has 29 bits; a larger handle names no window (and must not be cut down to one).
bool en_rango(Ventana v) { return v != 0 && v <= 0x1FFFFFFFu; }

std::optional<x11::Propiedad> propiedad(Ventana v, xcb_atom_t atomo) {
    x11::Conexion* x = x11::conexion();
    if (!x || !en_rango(v)) return std::nullopt;
    return x11::leer_propiedad(*x, static_cast<xcb_window_t>(v), atomo);
}

std::optional<x11::Propiedad> propiedad(Ventana v, xcb_atom_t x11::Atomos::*atomo) {
    x11::Conexion* x = x11::conexion();
    if (!x) return std::nullopt;
    return propiedad(v, x->atomos.*atomo);
}

std::vector<std::uint32_t> valores(Ventana v, xcb_atom_t x11::Atomos::*atomo) {
    auto p = propiedad(v, atomo);
    return p ? x11::valores_32(*p) : std::vector<std::uint32_t>{};
}

bool contiene(const std::vector<std::uint32_t>& lista, std::uint32_t valor) {
    return std::find(lista.begin(), lista.end(), valor) != lista.end();
}

std::optional<xcb_get_window_attributes_reply_t> atributos(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x || !en_rango(v)) return std::nullopt;
    auto galleta = xcb_get_window_attributes(x->c, static_cast<xcb_window_t>(v));
    xcb_generic_error_t* error = nullptr;
    auto r = tomar(xcb_get_window_attributes_reply(x->c, galleta, &error));
    std::free(error);
    if (!r) return std::nullopt;
    return *r;
}

// Latin-1 (WM_NAME of type STRING) to UTF-8; the other encodings are passed on as they are.
std::string de_latin1(const std::string& texto) {
    std::string salida;
    for (unsigned char ch : texto) {
        if (ch < 0x80) {
            salida += static_cast<char>(ch);
        } else {
            salida += static_cast<char>(0xC0 | (ch >> 6));
            salida += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return salida;
}

// What the single questions and the description make of the same replies.
bool iconica_segun(const std::optional<x11::Propiedad>& wm_state) {
    if (!wm_state) return false;
    auto estado = x11::valores_32(*wm_state);
    return !estado.empty() && estado[0] == ESTADO_ICONICO;
}

bool con_estado(const std::optional<x11::Propiedad>& net_wm_state, xcb_atom_t estado) {
    return net_wm_state && contiene(x11::valores_32(*net_wm_state), estado);
}

bool dueno_segun(const std::optional<x11::Propiedad>& transitoria) {
    if (!transitoria) return false;
    auto dueno = x11::valores_32(*transitoria);
    return !dueno.empty() && dueno[0] != XCB_NONE;
}

// _NET_WM_NAME when the window has one, else WM_NAME; `viejo` is only looked at then.
std::string titulo_segun(const std::optional<x11::Propiedad>& nuevo,
                         const std::optional<x11::Propiedad>& viejo) {
    if (!nuevo) return "";
    if (nuevo->tipo != XCB_NONE) return nuevo->datos;
    if (!viejo) return "";
    return viejo->tipo == XCB_ATOM_STRING ? de_latin1(viejo->datos) : viejo->datos;
}

// WM_CLASS holds the instance name, a NUL, the class name and a NUL.
std::string clase_segun(const x11::Propiedad& p) {
    const std::string& d = p.datos;
    const auto corte = d.find('\0');
    if (corte == std::string::npos) return "";
    const std::string clase = d.substr(corte + 1);
    return clase.substr(0, clase.find('\0'));
}

// The instance name, the first of WM_CLASS's two strings: what OBS's capture lists a window by.
std::string instancia_segun(const x11::Propiedad& p) {
    const std::string& d = p.datos;
    return d.substr(0, d.find('\0'));
}

// WM_WINDOW_ROLE, a STRING; nothing when the window has none (or has gone).
std::optional<std::string> rol_segun(const std::optional<x11::Propiedad>& p) {
    if (!p || p->tipo == XCB_NONE) return std::nullopt;
    return p->datos.substr(0, p->datos.find('\0'));
}

std::optional<Pid> pid_segun(const x11::Propiedad& p) {
    auto pid = x11::valores_32(p);
    if (pid.empty() || pid[0] == 0) return std::nullopt;
    return static_cast<Pid>(pid[0]);
}

bool iconica(Ventana v) { return iconica_segun(propiedad(v, &x11::Atomos::wm_state)); }

// The client's outer rectangle on the root and the window manager's frame extents
// (left, right, top, bottom; zero without a window manager).
struct Geometria {
    Rectangulo cliente;
    std::uint32_t extension[4] = {0, 0, 0, 0};

    Rectangulo marco() const {
        return {cliente.izquierda - static_cast<int>(extension[0]),
                cliente.arriba - static_cast<int>(extension[2]),
                cliente.derecha + static_cast<int>(extension[1]),
                cliente.abajo + static_cast<int>(extension[3])};
    }
};

// The three requests a frame is read from, sent together.
struct PedidoMarco {
    xcb_get_geometry_cookie_t geo;
    xcb_translate_coordinates_cookie_t tra;
    xcb_get_property_cookie_t ext;
};

PedidoMarco pedir_marco(x11::Conexion& x, xcb_window_t id) {
    return {xcb_get_geometry(x.c, id), xcb_translate_coordinates(x.c, id, x.raiz, 0, 0),
            x11::pedir_propiedad(x, id, x.atomos.net_frame_extents)};
}

// Takes all three replies, whatever the first ones say, so none is left in the connection.
std::optional<Geometria> recibir_marco(x11::Conexion& x, const PedidoMarco& p) {
    xcb_generic_error_t* e1 = nullptr;
    xcb_generic_error_t* e2 = nullptr;
    auto geo = tomar(xcb_get_geometry_reply(x.c, p.geo, &e1));
    auto tra = tomar(xcb_translate_coordinates_reply(x.c, p.tra, &e2));
    auto extension = x11::recibir_propiedad(x, p.ext);
    const bool fallo = e1 || e2 || !geo || !tra || !extension;
    std::free(e1);
    std::free(e2);
    if (fallo) return std::nullopt;
    Geometria g;
    auto ext = x11::valores_32(*extension);
    for (std::size_t i = 0; i < 4 && i < ext.size(); ++i) g.extension[i] = ext[i];
    // translate_coordinates names the inside corner; the border lies around it.
    const int borde = geo->border_width;
    g.cliente = {tra->dst_x - borde, tra->dst_y - borde, tra->dst_x + geo->width + borde,
                 tra->dst_y + geo->height + borde};
    return g;
}

std::optional<Geometria> geometria(x11::Conexion& x, Ventana v) {
    if (!en_rango(v)) return std::nullopt;
    return recibir_marco(x, pedir_marco(x, static_cast<xcb_window_t>(v)));
}

bool iguales(const Rectangulo& a, const Rectangulo& b) {
    return a.izquierda == b.izquierda && a.arriba == b.arriba && a.derecha == b.derecha &&
           a.abajo == b.abajo;
}

// A maximised or full-screen window would not take the move; MoveWindow restores it first.
// The window manager then changes its decorations too, so this waits, bounded, until the
// states are gone: the frame extents read afterwards are the ones the move will meet.
void restaurar(x11::Conexion& x, Ventana v) {
    const auto& a = x.atomos;
    auto agrandada = [&] {
        auto estados = valores(v, &x11::Atomos::net_wm_state);
        return contiene(estados, a.net_wm_state_maximized_vert) ||
               contiene(estados, a.net_wm_state_maximized_horz) ||
               contiene(estados, a.net_wm_state_fullscreen);
    };
    if (!agrandada()) return;
    const auto id = static_cast<xcb_window_t>(v);
    x11::pedir_al_gestor(x, id, a.net_wm_state,
                         {QUITAR_ESTADO, a.net_wm_state_maximized_vert,
                          a.net_wm_state_maximized_horz, FUENTE_PAGINADOR, 0});
    x11::pedir_al_gestor(x, id, a.net_wm_state,
                         {QUITAR_ESTADO, a.net_wm_state_fullscreen, 0, FUENTE_PAGINADOR, 0});
    const auto limite = std::chrono::steady_clock::now() + ESPERA_MOVER;
    while (agrandada() && std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(PASO_MOVER);
    }
}

// Asks for the frame's corner at (izq, arr) and the client's size that gives a frame of
// w x h. A window manager places frames itself, so the request goes to it, with north-west
// gravity whatever the window's own hints say; without one the window is configured directly.
bool pedir_geometria(x11::Conexion& x, Ventana v, const Geometria& g, int izq, int arr, int w,
                     int h) {
    const auto id = static_cast<xcb_window_t>(v);
    const int ancho = std::max(1, w - static_cast<int>(g.extension[0] + g.extension[1]));
    const int alto = std::max(1, h - static_cast<int>(g.extension[2] + g.extension[3]));
    if (x11::hay_gestor(x)) {
        return x11::pedir_al_gestor(
            x, id, x.atomos.net_moveresize_window,
            {MOVER_BANDERAS, static_cast<std::uint32_t>(izq), static_cast<std::uint32_t>(arr),
             static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto)});
    }
    const std::uint32_t datos[] = {static_cast<std::uint32_t>(izq), static_cast<std::uint32_t>(arr),
                                   static_cast<std::uint32_t>(ancho),
                                   static_cast<std::uint32_t>(alto)};
    const std::uint16_t mascara = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                  XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    return x11::sin_error(x, xcb_configure_window_checked(x.c, id, mascara, datos));
}

// Waits, bounded, until the server reports the frame asked for, or reports a changed frame
// that has settled (the window manager or the client may hold it to other limits).
bool esperar_geometria(x11::Conexion& x, Ventana v, const Rectangulo& antes,
                       const Rectangulo& pedido) {
    constexpr int QUIETO = 5;  // readings in a row that count as settled
    const auto limite = std::chrono::steady_clock::now() + ESPERA_MOVER;
    Rectangulo ultimo = antes;
    int iguales_seguidos = 0;
    while (true) {
        auto g = geometria(x, v);
        if (!g) return false;
        const Rectangulo ahora_mismo = g->marco();
        if (iguales(ahora_mismo, pedido)) return true;
        iguales_seguidos = iguales(ahora_mismo, ultimo) ? iguales_seguidos + 1 : 0;
        if (!iguales(ahora_mismo, antes) && iguales_seguidos >= QUIETO) return true;
        if (std::chrono::steady_clock::now() >= limite) return true;
        ultimo = ahora_mismo;
        std::this_thread::sleep_for(PASO_MOVER);
    }
}

std::vector<Ventana> hijas_mapeadas(x11::Conexion& x) {
    auto galleta = xcb_query_tree(x.c, x.raiz);
    xcb_generic_error_t* error = nullptr;
    auto arbol = tomar(xcb_query_tree_reply(x.c, galleta, &error));
    std::free(error);
    if (!arbol) throw ErrorPlataforma("no se puede leer el árbol de ventanas X11");
    const xcb_window_t* hijas = xcb_query_tree_children(arbol.get());
    const int n = xcb_query_tree_children_length(arbol.get());
    std::vector<Ventana> lista;
    // The tree lists the root's children bottom first.
    for (int i = n - 1; i >= 0; --i) {
        auto a = atributos(hijas[i]);
        if (a && a->map_state != XCB_MAP_STATE_UNMAPPED && !a->override_redirect) {
            lista.push_back(hijas[i]);
        }
    }
    return lista;
}

}  // namespace

namespace por_x11 {

std::vector<Ventana> enumerar_ventanas() {
    x11::Conexion& x = exigir_conexion();
    if (!x11::hay_gestor(x)) return hijas_mapeadas(x);
    auto p = x11::leer_propiedad(x, x.raiz, x.atomos.net_client_list_stacking);
    if (!p) throw ErrorPlataforma("no se puede leer _NET_CLIENT_LIST_STACKING");
    auto pila = x11::valores_32(*p);
    // The window manager lists the stack bottom first; EnumWindows gives the top first.
    return std::vector<Ventana>(pila.rbegin(), pila.rend());
}

bool es_ventana(Ventana v) { return atributos(v).has_value(); }

bool es_visible(Ventana v) {
    auto a = atributos(v);
    if (!a) return false;
    return a->map_state != XCB_MAP_STATE_UNMAPPED || iconica(v);
}

bool esta_minimizada(Ventana v) {
    if (!atributos(v)) return false;
    x11::Conexion* x = x11::conexion();
    return iconica(v) ||
           contiene(valores(v, &x11::Atomos::net_wm_state), x->atomos.net_wm_state_hidden);
}

bool tiene_dueno(Ventana v) { return dueno_segun(propiedad(v, XCB_ATOM_WM_TRANSIENT_FOR)); }

bool siempre_encima(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x) return false;
    return con_estado(propiedad(v, &x11::Atomos::net_wm_state), x->atomos.net_wm_state_above);
}

// X11 leaves a window's buttons to the window manager; what tells a question box or dialog
// from a main window is its type: Qt gives its dialogs (OBS's QMessageBox among them)
// _NET_WM_WINDOW_TYPE_DIALOG.
bool con_minimizar(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x || !es_ventana(v)) return false;
    const auto tipo = propiedad(v, &x11::Atomos::net_wm_window_type);
    return !(tipo && contiene(x11::valores_32(*tipo), x->atomos.net_wm_window_type_dialog));
}

// Window styles of Win32 that X11 windows do not have.
bool con_maximizar(Ventana) { return false; }
bool de_herramienta(Ventana) { return false; }

std::optional<std::string> rol_ventana(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x) return std::nullopt;
    return rol_segun(propiedad(v, x->atomos.wm_window_role));
}

std::string titulo_ventana(Ventana v) {
    auto nuevo = propiedad(v, &x11::Atomos::net_wm_name);
    if (!nuevo || nuevo->tipo != XCB_NONE) return titulo_segun(nuevo, std::nullopt);
    return titulo_segun(nuevo, propiedad(v, XCB_ATOM_WM_NAME));
}

std::string clase_ventana(Ventana v) {
    exigir_conexion();
    auto p = propiedad(v, XCB_ATOM_WM_CLASS);
    if (!p) ventana_ausente(v);
    return clase_segun(*p);
}

std::string instancia_ventana(Ventana v) {
    exigir_conexion();
    auto p = propiedad(v, XCB_ATOM_WM_CLASS);
    if (!p) ventana_ausente(v);
    return instancia_segun(*p);
}

Rectangulo rectangulo_ventana(Ventana v) {
    auto g = geometria(exigir_conexion(), v);
    if (!g) ventana_ausente(v);
    return g->marco();
}

Pid pid_de_ventana(Ventana v) {
    exigir_conexion();
    auto p = propiedad(v, &x11::Atomos::net_wm_pid);
    if (!p) ventana_ausente(v);
    const auto pid = pid_segun(*p);
    if (!pid) throw ErrorPlataforma("la ventana " + std::to_string(v) + " no dice su proceso");
    return *pid;
}

// Twelve requests a window, all of them sent before the first reply is read: the server
// answers the whole list in about one round trip. The replies are read the way the single
// questions read theirs.
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas) {
    std::vector<DescripcionVentana> r(ventanas.size());
    for (std::size_t i = 0; i < ventanas.size(); ++i) r[i].ventana = ventanas[i];
    x11::Conexion* x = x11::conexion();
    if (!x) return r;
    const auto& a = x->atomos;
    struct Pedidos {
        xcb_get_window_attributes_cookie_t atributos;
        xcb_get_property_cookie_t wm_state, net_wm_state, net_wm_name, wm_name, clase, pid,
            transitoria, rol;
        PedidoMarco marco;
    };
    std::vector<std::optional<Pedidos>> pedidos(ventanas.size());
    for (std::size_t i = 0; i < ventanas.size(); ++i) {
        if (!en_rango(ventanas[i])) continue;
        const auto id = static_cast<xcb_window_t>(ventanas[i]);
        pedidos[i] = Pedidos{xcb_get_window_attributes(x->c, id),
                             x11::pedir_propiedad(*x, id, a.wm_state),
                             x11::pedir_propiedad(*x, id, a.net_wm_state),
                             x11::pedir_propiedad(*x, id, a.net_wm_name),
                             x11::pedir_propiedad(*x, id, XCB_ATOM_WM_NAME),
                             x11::pedir_propiedad(*x, id, XCB_ATOM_WM_CLASS),
                             x11::pedir_propiedad(*x, id, a.net_wm_pid),
                             x11::pedir_propiedad(*x, id, XCB_ATOM_WM_TRANSIENT_FOR),
                             x11::pedir_propiedad(*x, id, a.wm_window_role),
                             pedir_marco(*x, id)};
    }
    xcb_flush(x->c);
    for (std::size_t i = 0; i < ventanas.size(); ++i) {
        if (!pedidos[i]) continue;
        const Pedidos& p = *pedidos[i];
        DescripcionVentana& d = r[i];
        xcb_generic_error_t* error = nullptr;
        auto atr = tomar(xcb_get_window_attributes_reply(x->c, p.atributos, &error));
        std::free(error);
        const auto wm_state = x11::recibir_propiedad(*x, p.wm_state);
        const auto net_wm_state = x11::recibir_propiedad(*x, p.net_wm_state);
        const auto nuevo = x11::recibir_propiedad(*x, p.net_wm_name);
        const auto viejo = x11::recibir_propiedad(*x, p.wm_name);
        const auto clase = x11::recibir_propiedad(*x, p.clase);
        const auto pid = x11::recibir_propiedad(*x, p.pid);
        const auto transitoria = x11::recibir_propiedad(*x, p.transitoria);
        const auto rol = x11::recibir_propiedad(*x, p.rol);
        const auto g = recibir_marco(*x, p.marco);
        const bool iconica = iconica_segun(wm_state);
        d.existe = atr != nullptr;
        d.visible = atr && (atr->map_state != XCB_MAP_STATE_UNMAPPED || iconica);
        d.minimizada = atr && (iconica || con_estado(net_wm_state, a.net_wm_state_hidden));
        d.con_dueno = dueno_segun(transitoria);
        d.encima = con_estado(net_wm_state, a.net_wm_state_above);
        if (pid) d.pid = pid_segun(*pid);
        d.propia = d.pid && *d.pid == proceso_propio();
        if (!d.propia) d.titulo = titulo_segun(nuevo, viejo);
        d.rol = rol_segun(rol);
        if (clase) {
            d.clase = clase_segun(*clase);
            d.instancia = instancia_segun(*clase);
        }
        if (g) d.rectangulo = g->marco();
    }
    return r;
}

bool mover_ventana(Ventana v, int x0, int y0, int w, int h) {
    x11::Conexion* x = x11::conexion();
    if (!x) return false;
    if (x11::hay_gestor(*x)) restaurar(*x, v);
    const Rectangulo pedido{x0, y0, x0 + w, y0 + h};
    // The client's size is worked out from the decorations as they are now; when the window
    // manager changes them meanwhile (leaving a maximised state), the move is asked again once
    // with the new ones.
    for (int intento = 0; intento < 2; ++intento) {
        auto g = geometria(*x, v);
        if (!g) return false;
        const Rectangulo antes = g->marco();
        if (iguales(antes, pedido)) return true;
        if (!pedir_geometria(*x, v, *g, x0, y0, w, h)) return false;
        if (!esperar_geometria(*x, v, antes, pedido)) return false;
        auto despues = geometria(*x, v);
        if (!despues) return false;
        if (std::equal(std::begin(g->extension), std::end(g->extension),
                       std::begin(despues->extension))) {
            break;
        }
    }
    return true;
}

bool cerrar_ventana(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x || !atributos(v)) return false;
    const auto id = static_cast<xcb_window_t>(v);
    const auto& a = x->atomos;
    if (contiene(valores(v, &x11::Atomos::wm_protocols), a.wm_delete_window)) {
        // ICCCM: sent to the client itself, with no event mask.
        return x11::enviar_mensaje(*x, id, XCB_EVENT_MASK_NO_EVENT, id, a.wm_protocols,
                                   {a.wm_delete_window, XCB_CURRENT_TIME, 0, 0, 0});
    }
    return x11::pedir_al_gestor(*x, id, a.net_close_window,
                                {XCB_CURRENT_TIME, FUENTE_PAGINADOR, 0, 0, 0});
}

bool minimizar_ventana(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x || !atributos(v)) return false;
    return x11::pedir_al_gestor(*x, static_cast<xcb_window_t>(v), x->atomos.wm_change_state,
                                {ESTADO_ICONICO, 0, 0, 0, 0});
}

bool traer_al_frente(Ventana v) {
    x11::Conexion* x = x11::conexion();
    if (!x || !atributos(v)) return false;
    const auto id = static_cast<xcb_window_t>(v);
    if (x11::hay_gestor(*x)) {
        return x11::pedir_al_gestor(*x, id, x->atomos.net_active_window,
                                    {FUENTE_PAGINADOR, XCB_CURRENT_TIME, 0, 0, 0});
    }
    const std::uint32_t arriba[] = {XCB_STACK_MODE_ABOVE};
    auto g = xcb_configure_window_checked(x->c, id, XCB_CONFIG_WINDOW_STACK_MODE, arriba);
    return x11::sin_error(*x, g);
}

}  // namespace por_x11

}  // namespace plataforma

#include "plataforma/linux/x11.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x11 {

namespace {

// Longest property read, in 32-bit units: far above any title or window list.
constexpr std::uint32_t LARGO_MAXIMO = 1u << 20;

template <typename T>
using Respuesta = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Respuesta<T> tomar(T* r) {
    return Respuesta<T>(r, &std::free);
}

struct Hilo {
    Conexion conexion;
    ~Hilo() {
        if (conexion.c) xcb_disconnect(conexion.c);
    }
};

thread_local Hilo hilo;

bool internar(xcb_connection_t* c, Atomos& a) {
    struct Nombre {
        const char* texto;
        xcb_atom_t* destino;
    };
    const Nombre nombres[] = {
        {"UTF8_STRING", &a.utf8_string},
        {"WM_STATE", &a.wm_state},
        {"WM_PROTOCOLS", &a.wm_protocols},
        {"WM_DELETE_WINDOW", &a.wm_delete_window},
        {"WM_CHANGE_STATE", &a.wm_change_state},
        {"WM_WINDOW_ROLE", &a.wm_window_role},
        {"_NET_SUPPORTING_WM_CHECK", &a.net_supporting_wm_check},
        {"_NET_CLIENT_LIST", &a.net_client_list},
        {"_NET_CLIENT_LIST_STACKING", &a.net_client_list_stacking},
        {"_NET_WM_NAME", &a.net_wm_name},
        {"_NET_WM_PID", &a.net_wm_pid},
        {"_NET_WM_STATE", &a.net_wm_state},
        {"_NET_WM_STATE_HIDDEN", &a.net_wm_state_hidden},
        {"_NET_WM_STATE_ABOVE", &a.net_wm_state_above},
        {"_NET_WM_STATE_MAXIMIZED_VERT", &a.net_wm_state_maximized_vert},
        {"_NET_WM_STATE_MAXIMIZED_HORZ", &a.net_wm_state_maximized_horz},
        {"_NET_WM_STATE_FULLSCREEN", &a.net_wm_state_fullscreen},
        {"_NET_FRAME_EXTENTS", &a.net_frame_extents},
        {"_NET_CLOSE_WINDOW", &a.net_close_window},
        {"_NET_ACTIVE_WINDOW", &a.net_active_window},
        {"_NET_MOVERESIZE_WINDOW", &a.net_moveresize_window},
        {"_NET_WM_WINDOW_TYPE", &a.net_wm_window_type},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &a.net_wm_window_type_dialog},
    };
    std::vector<xcb_intern_atom_cookie_t> galletas;
    for (const auto& n : nombres) {
        galletas.push_back(xcb_intern_atom(c, 0, std::strlen(n.texto), n.texto));
    }
    bool bien = true;
    for (std::size_t i = 0; i < galletas.size(); ++i) {
        xcb_generic_error_t* error = nullptr;
        auto r = tomar(xcb_intern_atom_reply(c, galletas[i], &error));
        std::free(error);
        if (!r) {
            bien = false;
            continue;
        }
        *nombres[i].destino = r->atom;
    }
    return bien;
}

bool abrir(Conexion& x) {
    int numero = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &numero);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < numero && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem || !internar(c, x.atomos)) {
        xcb_disconnect(c);
        return false;
    }
    x.c = c;
    x.raiz = it.data->root;
    return true;
}

// A change of the window list or of the watched window, as Vigilancia selected them.
bool es_cambio(const Conexion& x, const xcb_generic_event_t* e) {
    const Vigilancia& v = x.vigilancia;
    switch (e->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
            return (p->window == x.raiz && p->atom == x.atomos.net_client_list) ||
                   (p->window == v.ventana && p->atom == x.atomos.net_wm_state);
        }
        case XCB_CONFIGURE_NOTIFY:  // of every top-level window without a manager: only ours
            return reinterpret_cast<const xcb_configure_notify_event_t*>(e)->window == v.ventana;
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
            return true;  // the watched window's, or a top-level window's without a manager
        default:
            return false;  // errors of unchecked requests, and what no one watches
    }
}

}  // namespace

void vaciar(Conexion& x) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
        if (es_cambio(x, e)) x.vigilancia.cambio = true;
        std::free(e);
    }
}

Conexion* conexion() {
    Conexion& x = hilo.conexion;
    if (x.c && xcb_connection_has_error(x.c)) {
        xcb_disconnect(x.c);
        x = Conexion{};
    }
    if (!x.c && !abrir(x)) return nullptr;
    vaciar(x);
    return &x;
}

bool pantalla_alcanzable() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool bien = xcb_connection_has_error(c) == 0;
    xcb_disconnect(c);
    return bien;
}

std::optional<Propiedad> leer_propiedad(Conexion& x, xcb_window_t v, xcb_atom_t nombre) {
    return recibir_propiedad(x, pedir_propiedad(x, v, nombre));
}

xcb_get_property_cookie_t pedir_propiedad(Conexion& x, xcb_window_t v, xcb_atom_t nombre) {
    return xcb_get_property(x.c, 0, v, nombre, XCB_GET_PROPERTY_TYPE_ANY, 0, LARGO_MAXIMO);
}

std::optional<Propiedad> recibir_propiedad(Conexion& x, xcb_get_property_cookie_t galleta) {
    xcb_generic_error_t* error = nullptr;
    auto r = tomar(xcb_get_property_reply(x.c, galleta, &error));
    if (error || !r) {
        std::free(error);
        return std::nullopt;
    }
    Propiedad p;
    p.tipo = r->type;
    p.formato = r->format;
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(r.get()));
    p.datos.assign(bytes, xcb_get_property_value_length(r.get()));
    return p;
}

std::vector<std::uint32_t> valores_32(const Propiedad& p) {
    std::vector<std::uint32_t> valores;
    if (p.formato != 32) return valores;
    valores.resize(p.datos.size() / 4);
    if (valores.empty()) return valores;
    std::memcpy(valores.data(), p.datos.data(), valores.size() * 4);
    return valores;
}

bool sin_error(Conexion& x, xcb_void_cookie_t galleta) {
    xcb_generic_error_t* error = xcb_request_check(x.c, galleta);
    std::free(error);
    return error == nullptr && !xcb_connection_has_error(x.c);
}

bool enviar_mensaje(Conexion& x, xcb_window_t destino, std::uint32_t mascara, xcb_window_t v,
                    xcb_atom_t tipo, const std::array<std::uint32_t, 5>& datos) {
    // The event goes out as 32 bytes whatever its type; the buffer keeps the size exact.
    alignas(xcb_client_message_event_t) char buffer[32] = {};
    auto* e = reinterpret_cast<xcb_client_message_event_t*>(buffer);
    e->response_type = XCB_CLIENT_MESSAGE;
    e->format = 32;
    e->window = v;
    e->type = tipo;
    for (std::size_t i = 0; i < datos.size(); ++i) e->data.data32[i] = datos[i];
    return sin_error(x, xcb_send_event_checked(x.c, 0, destino, mascara, buffer));
}

bool pedir_al_gestor(Conexion& x, xcb_window_t v, xcb_atom_t tipo,
                     const std::array<std::uint32_t, 5>& datos) {
    const std::uint32_t mascara =
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    return enviar_mensaje(x, x.raiz, mascara, v, tipo, datos);
}

bool hay_gestor(Conexion& x) {
    auto en_raiz = leer_propiedad(x, x.raiz, x.atomos.net_supporting_wm_check);
    if (!en_raiz) return false;
    auto valores = valores_32(*en_raiz);
    if (valores.empty() || valores[0] == XCB_NONE) return false;
    auto en_hija = leer_propiedad(x, valores[0], x.atomos.net_supporting_wm_check);
    if (!en_hija) return false;
    auto propios = valores_32(*en_hija);
    return !propios.empty() && propios[0] == valores[0];
}

}  // namespace x11

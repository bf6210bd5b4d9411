#include "plataforma/linux/pantalla.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "plataforma/linux/escritorio_x11.h"

namespace x11 {

namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> tomar(T* r) {
    return {r, &std::free};
}

// A reply, or nullptr when the request failed; the error itself says nothing more to us.
template <typename T, typename Galleta>
std::unique_ptr<T, decltype(&std::free)> respuesta(T* (*leer)(xcb_connection_t*, Galleta,
                                                              xcb_generic_error_t**),
                                                   xcb_connection_t* c, Galleta g) {
    xcb_generic_error_t* error = nullptr;
    auto r = tomar(leer(c, g, &error));
    if (error) {
        std::free(error);
        return {nullptr, &std::free};
    }
    return r;
}

struct Version {
    std::uint32_t mayor = 0;
    std::uint32_t menor = 0;
    bool al_menos(std::uint32_t a, std::uint32_t b) const {
        return mayor > a || (mayor == a && menor >= b);
    }
};

// The version both sides speak; 0.0 without the extension. RandR wants the client's version
// told before its other requests, so this goes first on every read.
Version version_randr(Conexion& x) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(x.c, &xcb_randr_id);
    if (!ext || !ext->present) return {};
    auto v = respuesta(xcb_randr_query_version_reply, x.c, xcb_randr_query_version(x.c, 1, 5));
    if (!v) return {};
    return {v->major_version, v->minor_version};
}

plataforma::Rectangulo rectangulo(int x0, int y0, int ancho, int alto) {
    return {x0, y0, x0 + ancho, y0 + alto};
}

// The CRTC's rectangle when it shows a mode (a CRTC without one lights no monitor).
std::optional<plataforma::Rectangulo> crtc_encendido(Conexion& x, xcb_randr_crtc_t crtc,
                                                     xcb_timestamp_t momento) {
    if (crtc == XCB_NONE) return std::nullopt;
    auto r =
        respuesta(xcb_randr_get_crtc_info_reply, x.c, xcb_randr_get_crtc_info(x.c, crtc, momento));
    if (!r || r->mode == XCB_NONE || r->width == 0 || r->height == 0) return std::nullopt;
    return rectangulo(r->x, r->y, r->width, r->height);
}

}  // namespace

std::optional<plataforma::Rectangulo> monitor_principal(Conexion& x) {
    if (!version_randr(x).al_menos(1, 5)) return std::nullopt;
    auto r = respuesta(xcb_randr_get_monitors_reply, x.c, xcb_randr_get_monitors(x.c, x.raiz, 1));
    if (!r) return std::nullopt;
    std::optional<plataforma::Rectangulo> primero;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        if (m.width == 0 || m.height == 0) continue;
        const auto area = rectangulo(m.x, m.y, m.width, m.height);
        if (m.primary) return area;
        if (!primero) primero = area;
    }
    return primero;
}

std::optional<plataforma::Rectangulo> salida_principal(Conexion& x) {
    if (!version_randr(x).al_menos(1, 3)) return std::nullopt;
    auto g_recursos = xcb_randr_get_screen_resources_current(x.c, x.raiz);
    auto g_primaria = xcb_randr_get_output_primary(x.c, x.raiz);
    auto recursos = respuesta(xcb_randr_get_screen_resources_current_reply, x.c, g_recursos);
    auto primaria = respuesta(xcb_randr_get_output_primary_reply, x.c, g_primaria);
    if (!recursos) return std::nullopt;
    const xcb_timestamp_t momento = recursos->config_timestamp;
    if (primaria && primaria->output != XCB_NONE) {
        auto salida = respuesta(xcb_randr_get_output_info_reply, x.c,
                                xcb_randr_get_output_info(x.c, primaria->output, momento));
        if (salida) {
            if (auto area = crtc_encendido(x, salida->crtc, momento)) return area;
        }
    }
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(recursos.get());
    const int n = xcb_randr_get_screen_resources_current_crtcs_length(recursos.get());
    for (int i = 0; i < n; ++i) {
        if (auto area = crtc_encendido(x, crtcs[i], momento)) return area;
    }
    return std::nullopt;
}

std::optional<plataforma::Rectangulo> rectangulo_raiz(Conexion& x) {
    auto geo = respuesta(xcb_get_geometry_reply, x.c, xcb_get_geometry(x.c, x.raiz));
    if (!geo) return std::nullopt;
    return rectangulo(0, 0, geo->width, geo->height);
}

// The screen's number, as the compositing manager's selection names it: where its root is
// among the server's screens.
int numero_pantalla(Conexion& x) {
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(x.c)); it.rem; xcb_screen_next(&it), ++n) {
        if (it.data->root == x.raiz) return n;
    }
    return 0;
}

}  // namespace x11

namespace plataforma::por_x11 {

// A compositing manager owns the selection _NET_WM_CM_S<screen> (EWMH) while it runs.
bool hay_compositor() {
    x11::Conexion* x = x11::conexion();
    if (!x) return false;
    const std::string nombre = "_NET_WM_CM_S" + std::to_string(x11::numero_pantalla(*x));
    auto atomo = x11::respuesta(xcb_intern_atom_reply, x->c,
                                xcb_intern_atom(x->c, 1, static_cast<std::uint16_t>(nombre.size()),
                                                nombre.c_str()));
    if (!atomo || atomo->atom == XCB_NONE) return false;
    auto dueno = x11::respuesta(xcb_get_selection_owner_reply, x->c,
                                xcb_get_selection_owner(x->c, atomo->atom));
    return dueno && dueno->owner != XCB_NONE;
}

Rectangulo rectangulo_pantalla() {
    x11::Conexion* x = x11::conexion();
    if (!x) throw ErrorPlataforma("no se puede abrir la pantalla X11");
    if (auto area = x11::monitor_principal(*x)) return *area;
    if (auto area = x11::salida_principal(*x)) return *area;
    if (auto area = x11::rectangulo_raiz(*x)) return *area;
    throw ErrorPlataforma("no se puede leer el tamaño de la pantalla X11");
}

Tamano tamano_pantalla() {
    const Rectangulo area = rectangulo_pantalla();
    return {area.ancho(), area.alto()};
}

}  // namespace plataforma::por_x11

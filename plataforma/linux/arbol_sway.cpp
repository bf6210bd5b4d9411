#include "plataforma/linux/arbol_sway.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace sway {

namespace {

using nlohmann::json;

// The scratchpad's workspace: its windows are on no output until the user shows them.
const std::string ESPACIO_ESCONDIDO = "__i3_scratch";

std::optional<json> leer(const std::string& texto) {
    json j = json::parse(texto, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

const json* campo(const json& objeto, const char* nombre) {
    if (!objeto.is_object()) return nullptr;
    auto it = objeto.find(nombre);
    return it == objeto.end() ? nullptr : &*it;
}

std::optional<std::string> texto(const json& objeto, const char* nombre) {
    const json* c = campo(objeto, nombre);
    if (!c || !c->is_string()) return std::nullopt;
    return c->get<std::string>();
}

std::optional<std::int64_t> entero(const json& objeto, const char* nombre) {
    const json* c = campo(objeto, nombre);
    if (!c) return std::nullopt;
    if (c->is_number_integer()) return c->get<std::int64_t>();
    if (c->is_number_unsigned()) {
        const auto u = c->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

bool logico(const json& objeto, const char* nombre) {
    const json* c = campo(objeto, nombre);
    return c && c->is_boolean() && c->get<bool>();
}

// A coordinate or a size that fits an int; anything else reads as 0.
int medida(const json& objeto, const char* nombre) {
    const auto v = entero(objeto, nombre);
    if (!v || *v < std::numeric_limits<int>::min() / 2 ||
        *v > std::numeric_limits<int>::max() / 2) {
        return 0;
    }
    return static_cast<int>(*v);
}

plataforma::Rectangulo rectangulo(const json& objeto) {
    const json* r = campo(objeto, "rect");
    if (!r || !r->is_object()) return {};
    const int x = medida(*r, "x");
    const int y = medida(*r, "y");
    return {x, y, x + medida(*r, "width"), y + medida(*r, "height")};
}

// A container holds a view when sway described one for it: views have a pid and a shell.
bool con_vista(const json& nodo) {
    const auto tipo = texto(nodo, "type");
    return tipo && (*tipo == "con" || *tipo == "floating_con") && campo(nodo, "pid") &&
           texto(nodo, "shell");
}

VentanaSway ventana_de(const json& nodo) {
    VentanaSway v;
    v.id = entero(nodo, "id").value_or(0);
    if (auto pid = entero(nodo, "pid"); pid && *pid > 0) v.pid = *pid;
    v.app_id = texto(nodo, "app_id");
    v.titulo = texto(nodo, "name").value_or("");
    v.shell = texto(nodo, "shell").value_or("");
    v.rectangulo = rectangulo(nodo);
    if (auto w = entero(nodo, "window");
        w && *w > 0 && *w <= std::numeric_limits<std::uint32_t>::max()) {
        v.x11 = static_cast<std::uint32_t>(*w);
    }
    if (const json* p = campo(nodo, "window_properties"); p && p->is_object()) {
        v.clase = texto(*p, "class");
        v.instancia = texto(*p, "instance");
        v.rol = texto(*p, "window_role");
    }
    v.identificador = texto(nodo, "foreign_toplevel_identifier");
    v.flotante = texto(nodo, "type") == "floating_con";
    v.visible = logico(nodo, "visible");
    v.pantalla_completa = entero(nodo, "fullscreen_mode").value_or(0) != 0;
    return v;
}

// A node still to be looked at, with what its ancestors say about it.
struct Pendiente {
    const json* nodo;
    bool flotante;
    bool escondida;
};

}  // namespace

std::optional<std::vector<VentanaSway>> leer_arbol(const std::string& texto_json) {
    const auto raiz = leer(texto_json);
    if (!raiz || !raiz->is_object()) return std::nullopt;
    std::vector<VentanaSway> flotantes;
    std::vector<VentanaSway> en_mosaico;
    std::vector<VentanaSway> escondidas;
    // Depth first, in the tree's order, with a stack of our own: nlohmann builds any depth the
    // reply has, which must not become our call stack's.
    std::vector<Pendiente> pila{{&*raiz, false, false}};
    while (!pila.empty()) {
        const Pendiente p = pila.back();
        pila.pop_back();
        const json& nodo = *p.nodo;
        if (!nodo.is_object()) continue;
        const bool escondida = p.escondida || (texto(nodo, "type") == "workspace" &&
                                               texto(nodo, "name") == ESPACIO_ESCONDIDO);
        if (con_vista(nodo)) {
            VentanaSway v = ventana_de(nodo);
            v.flotante = v.flotante || p.flotante;
            v.escondida = escondida;
            if (v.escondida) {
                escondidas.push_back(std::move(v));
            } else if (v.flotante) {
                flotantes.push_back(std::move(v));
            } else {
                en_mosaico.push_back(std::move(v));
            }
        }
        // Pushed in reverse so that they come off the stack in the tree's order: the tiled
        // children, then the floating ones.
        for (const char* hijos : {"floating_nodes", "nodes"}) {
            const json* lista = campo(nodo, hijos);
            if (!lista || !lista->is_array()) continue;
            const bool flotan = p.flotante || std::string(hijos) == "floating_nodes";
            for (auto it = lista->rbegin(); it != lista->rend(); ++it) {
                pila.push_back({&*it, flotan, escondida});
            }
        }
    }
    std::vector<VentanaSway> r(flotantes.rbegin(), flotantes.rend());
    r.insert(r.end(), en_mosaico.begin(), en_mosaico.end());
    r.insert(r.end(), escondidas.begin(), escondidas.end());
    return r;
}

std::optional<std::vector<SalidaSway>> leer_salidas(const std::string& texto_json) {
    const auto j = leer(texto_json);
    if (!j || !j->is_array()) return std::nullopt;
    std::vector<SalidaSway> r;
    for (const json& s : *j) {
        if (!s.is_object()) continue;
        r.push_back({texto(s, "name").value_or(""), logico(s, "active"), logico(s, "focused"),
                     rectangulo(s)});
    }
    return r;
}

std::optional<plataforma::Rectangulo> salida_principal(const std::vector<SalidaSway>& salidas) {
    const SalidaSway* elegida = nullptr;
    for (const SalidaSway& s : salidas) {
        if (!s.activa || s.rectangulo.ancho() <= 0 || s.rectangulo.alto() <= 0) continue;
        if (s.enfocada) return s.rectangulo;
        if (!elegida) elegida = &s;
    }
    if (!elegida) return std::nullopt;
    return elegida->rectangulo;
}

std::optional<bool> leer_resultado_orden(const std::string& texto_json) {
    const auto j = leer(texto_json);
    if (!j || !j->is_array() || j->empty()) return std::nullopt;
    bool todas = true;
    for (const json& resultado : *j) {
        const json* exito = campo(resultado, "success");
        if (!exito || !exito->is_boolean()) return std::nullopt;
        todas = todas && exito->get<bool>();
    }
    return todas;
}

std::optional<EventoVentana> leer_evento_ventana(const std::string& texto_json) {
    const auto j = leer(texto_json);
    if (!j || !j->is_object()) return std::nullopt;
    const auto cambio = texto(*j, "change");
    const json* contenedor = campo(*j, "container");
    if (!cambio || !contenedor || !contenedor->is_object() || !entero(*contenedor, "id")) {
        return std::nullopt;
    }
    return EventoVentana{*cambio, ventana_de(*contenedor)};
}

std::string criterio(std::int64_t id) { return "[con_id=" + std::to_string(id) + "]"; }

}  // namespace sway

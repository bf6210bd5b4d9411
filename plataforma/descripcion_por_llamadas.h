// A window's description put together from the seam's single questions, one call each: how a
// back end without a cheaper way to ask for a list describes it, and what a test holds the
// description in one go against. A window that goes half-way through answers what it still
// can; the questions that throw for a window gone leave their field empty.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma::por_llamadas {

template <typename F>
auto o_nada(F leer) -> std::optional<decltype(leer())> {
    try {
        return leer();
    } catch (const ErrorPlataforma&) {
        return std::nullopt;
    }
}

inline DescripcionVentana describir(Ventana v) {
    DescripcionVentana d;
    d.ventana = v;
    d.existe = es_ventana(v);
    d.visible = es_visible(v);
    d.minimizada = esta_minimizada(v);
    d.con_dueno = tiene_dueno(v);
    d.encima = siempre_encima(v);
    d.titulo = titulo_ventana(v);
    d.clase = o_nada([v] { return clase_ventana(v); });
    d.pid = o_nada([v] { return pid_de_ventana(v); });
    d.rectangulo = o_nada([v] { return rectangulo_ventana(v); });
    return d;
}

inline std::vector<DescripcionVentana> describir(const std::vector<Ventana>& ventanas) {
    std::vector<DescripcionVentana> r;
    r.reserve(ventanas.size());
    for (const Ventana v : ventanas) r.push_back(describir(v));
    return r;
}

}  // namespace plataforma::por_llamadas

/*
 * Wraps the connection's callbacks and a request's answer callback so that each runs later through
 * a_la_cola; a receptor member left empty is checked for there, and its notice is dropped.
 */
#include "panel/puente_obs.h"

#include <memory>

namespace puente_obs {

PuenteObs::PuenteObs(QObject* padre, Receptor receptor)
    : QObject(padre), receptor_(std::move(receptor)) {
    setObjectName("puenteObs");
}

control_obs::Oyente PuenteObs::oyente() {
    control_obs::Oyente o;
    o.evento = [this](const obs::Evento& e) {
        // The event is captured by value: the reference may no longer be valid when the queued
        // call runs.
        a_la_cola([this, e] {
            if (receptor_.evento) receptor_.evento(e);
        });
    };
    o.perdida = [this](const obs::Perdida& p) {
        a_la_cola([this, p] {
            if (receptor_.perdida) receptor_.perdida(p);
        });
    };
    o.vuelta = [this] {
        a_la_cola([this] {
            if (receptor_.vuelta) receptor_.vuelta();
        });
    };
    return o;
}

control_obs::AlResponder PuenteObs::en_gui(
    std::function<void(const control_obs::Respuesta&)> al_responder) {
    // Copies of the returned callback and its queued calls share this one callable, so its state
    // is never duplicated.
    auto f = std::make_shared<std::function<void(const control_obs::Respuesta&)>>(
        std::move(al_responder));
    return [this, f](control_obs::Respuesta r) { a_la_cola([f, r = std::move(r)] { (*f)(r); }); };
}

}  // namespace puente_obs

// The bridge between the panel's connection to OBS, whose callbacks run on the connection's
// own thread, and the GUI thread, where the panel lives: each callback is handed over by a
// queued call to this object, so that the panel hears OBS's events, answers and the loss and
// return of the connection on its own thread, in the order they came, and never waits for
// any of them. The bridge goes with its parent (the panel); the connection must be stopped
// before it (the panel's destructor does so), so no callback is left to reach it.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

#include "obs/control_obs.h"

namespace puente_obs {

class PuenteObs : public QObject {
  public:
    // What the panel does with each, on the GUI thread.
    struct Receptor {
        std::function<void(const obs::Evento&)> evento;
        std::function<void(const obs::Perdida&)> perdida;
        std::function<void()> vuelta;
    };

    PuenteObs(QObject* padre, Receptor receptor);

    // The callbacks for the connection: each queues its call to the GUI thread.
    control_obs::Oyente oyente();
    // An answer's callback that runs `al_responder` on the GUI thread.
    control_obs::AlResponder en_gui(
        std::function<void(const control_obs::Respuesta&)> al_responder);

    // Runs `f` on this object's thread, later (a queued call).
    template <class F>
    void a_la_cola(F&& f) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
    }

  private:
    const Receptor receptor_;
};

}  // namespace puente_obs

// The panel's own connection to OBS: waits until the WebSocket server's port accepts a TCP
// connection, builds a connected, identified client, and from then on runs that connection on
// a thread of its own. Whatever OBS says comes to the owner as it comes, through the owner's
// callbacks: its events, the loss of the connection (with its reason) and its return, for a
// lost connection (OBS quit, crashed or was restarted by the user) is rebuilt on that thread,
// so the panel picks up the OBS that is there now without anyone asking. Requests complete
// asynchronously, each within its deadline; nothing the owner calls waits for OBS, except
// peticion(), which is for threads that may wait (never the GUI thread).
//
// The callbacks run on the connection's thread: an owner with an event loop of its own hands
// them over to it (the panel's PuenteObs does, by queued calls).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "obs/cliente_websocket.h"
#include "obs/hechos_obs.h"

namespace control_obs {

// A request's end: OBS's responseData, or why there is none (refused, unanswered within its
// deadline, or lost with the connection).
struct Respuesta {
    obs::json datos = obs::json::object();
    std::optional<obs::ErrorPeticion> error;
    bool ok() const { return !error; }
};
using AlResponder = std::function<void(Respuesta)>;

// What the owner hears, on the connection's thread. Any of them may be empty.
struct Oyente {
    std::function<void(const obs::Evento&)> evento;
    std::function<void(const obs::Perdida&)> perdida;  // once per lost connection
    std::function<void()> vuelta;                      // a rebuilt connection is identified
};

class ControlOBS {
  public:
    // A request's deadline unless the caller gives one: a click that OBS does not answer is
    // said within 3 s.
    static constexpr std::chrono::milliseconds TIEMPO_PETICION{3000};
    // How soon a lost connection is tried again while OBS is away: a recording started from
    // OBS's own button after OBS came back is heard within half a second.
    static constexpr std::chrono::milliseconds PAUSA_RECONEXION{250};

    // Blocks for the whole wait and the connection, then starts the connection's thread.
    // Throws std::runtime_error ("No se pudo conectar con OBS WebSocket") when the port stays
    // closed for `timeout`, and passes obs::ErrorCliente on unchanged when connecting or
    // identifying fails. The run passes the password that its preparation wrote into OBS's
    // settings; without one, the stored one is read (contrasena::leer_contrasena), the empty
    // text when there is none.
    explicit ControlOBS(const std::string& host = std::string(hechos_obs::HOST_WEBSOCKET),
                        int port = hechos_obs::PUERTO_WEBSOCKET,
                        const std::optional<std::string>& password = std::nullopt,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10),
                        Oyente oyente = {});
    // Stops the thread and waits for it; requests still queued end as lost, on this thread.
    ~ControlOBS();
    ControlOBS(const ControlOBS&) = delete;
    ControlOBS& operator=(const ControlOBS&) = delete;

    // Queues a request; `al_responder` runs on the connection's thread once it is answered,
    // refused, lost, or `plazo` after this call has passed (counted from here, so a request
    // queued behind one that OBS does not answer keeps its own deadline). While the connection
    // is lost one attempt to rebuild it is made first; when that fails the request ends lost.
    void enviar(const std::string& tipo, const obs::json& datos, AlResponder al_responder,
                std::chrono::milliseconds plazo = TIEMPO_PETICION);
    // A request that waits for its end: throws obs::ErrorPeticion. Never from a callback (the
    // connection's thread would wait for itself) nor from a thread that must not wait.
    obs::json peticion(const std::string& tipo, const obs::json& datos = obs::json::object());

    // Whether the connection stands, as far as the connection's thread knows. It reads false
    // only once the owner's `perdida` callback has been called.
    bool abierta() const { return abierta_.load(); }
    // Connections identified so far, the first one included.
    int conexiones() const { return conexiones_.load(); }

  private:
    struct Pendiente {
        std::string tipo;
        obs::json datos;
        std::chrono::steady_clock::time_point fin;
        std::chrono::milliseconds plazo;
        AlResponder al_responder;
    };

    static bool _esperar_websocket(const std::string& host, int port,
                                   std::chrono::milliseconds timeout);
    void bucle(std::stop_token parada);
    void atender_pendientes();
    void entregar_eventos();
    void tras_perdida();
    void reconectar(std::stop_token parada);
    std::deque<Pendiente> tomar_pendientes();
    static void terminar_perdida(Pendiente& p, const std::string& motivo);

    obs::OpcionesCliente opciones_;  // what the client was built with, for its rebuilds
    const Oyente oyente_;
    // `ws_` is used only by the connection's thread; it is replaced under `cerrojo_`, under
    // which other threads reach it to wake it.
    std::unique_ptr<obs::ClienteWebSocket> ws_;
    mutable std::mutex cerrojo_;
    std::condition_variable cambio_;  // a request queued, or the stop, while no client waits
    std::deque<Pendiente> pendientes_;
    std::atomic<bool> abierta_{false};
    std::atomic<int> conexiones_{0};
    // Last: stopped and joined first, while everything above is still there.
    std::jthread hilo_;
};

}  // namespace control_obs

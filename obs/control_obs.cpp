#include "obs/control_obs.h"

#include <chrono>
#include <future>
#include <stdexcept>

#include "obs/contrasena.h"
#include "obs/hechos_obs.h"
#include "plataforma/plataforma.h"

namespace control_obs {

namespace {

using Reloj = std::chrono::steady_clock;

constexpr std::chrono::milliseconds TIEMPO_INTENTO{1000};
constexpr std::chrono::milliseconds PAUSA_ENTRE_INTENTOS{500};
// A rebuild runs on the connection's thread, but the requests queued meanwhile wait for it:
// connecting and identifying share 3 s; on localhost both take a few milliseconds.
constexpr std::chrono::milliseconds TIEMPO_CONEXION{1500};
constexpr std::chrono::milliseconds TIEMPO_IDENTIFICACION{1500};
// The idle wait between two messages has no end of its own: a message, a request or the
// stop ends it.
constexpr auto SIN_FIN = std::chrono::hours(24);

// Any failure of one try (a name that does not resolve, a reset) is just a failed try.
bool probar_una_vez(const std::string& host, int port) {
    try {
        return plataforma::probar_puerto(host, port, TIEMPO_INTENTO);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

ControlOBS::ControlOBS(const std::string& host, int port,
                       const std::optional<std::string>& password,
                       std::chrono::milliseconds timeout, Oyente oyente)
    : oyente_(std::move(oyente)) {
    const std::string clave = password ? *password : contrasena::leer_contrasena().value_or("");
    if (!_esperar_websocket(host, port, timeout)) {
        throw std::runtime_error("No se pudo conectar con OBS WebSocket");
    }
    opciones_.host = host;
    opciones_.puerto = port;
    opciones_.password = clave;
    opciones_.tiempo_conexion = TIEMPO_CONEXION;
    opciones_.tiempo_identificacion = TIEMPO_IDENTIFICACION;
    opciones_.tiempo_peticion = TIEMPO_PETICION;
    // The panel shows what OBS's output does, not what it asked for.
    opciones_.suscripciones = hechos_obs::SUSCRIPCION_SALIDAS;
    ws_ = std::make_unique<obs::ClienteWebSocket>(opciones_);
    abierta_ = true;
    conexiones_ = 1;
    hilo_ = std::jthread([this](std::stop_token parada) { bucle(parada); });
}

ControlOBS::~ControlOBS() {
    hilo_.request_stop();
    {
        std::lock_guard<std::mutex> guarda(cerrojo_);
        if (ws_) ws_->despertar();
        cambio_.notify_all();
    }
    if (hilo_.joinable()) hilo_.join();
    for (Pendiente& p : tomar_pendientes()) terminar_perdida(p, "la conexión con OBS se cerró");
}

void ControlOBS::enviar(const std::string& tipo, const obs::json& datos, AlResponder al_responder,
                        std::chrono::milliseconds plazo) {
    std::lock_guard<std::mutex> guarda(cerrojo_);
    pendientes_.push_back({tipo, datos, Reloj::now() + plazo, plazo, std::move(al_responder)});
    if (ws_) ws_->despertar();
    cambio_.notify_all();
}

obs::json ControlOBS::peticion(const std::string& tipo, const obs::json& datos) {
    auto promesa = std::make_shared<std::promise<Respuesta>>();
    auto futuro = promesa->get_future();
    enviar(tipo, datos, [promesa](Respuesta r) { promesa->set_value(std::move(r)); });
    Respuesta r = futuro.get();
    if (r.error) throw *r.error;
    return std::move(r.datos);
}

std::deque<ControlOBS::Pendiente> ControlOBS::tomar_pendientes() {
    std::lock_guard<std::mutex> guarda(cerrojo_);
    return std::exchange(pendientes_, {});
}

void ControlOBS::terminar_perdida(Pendiente& p, const std::string& motivo) {
    if (!p.al_responder) return;
    Respuesta r;
    r.error =
        obs::ErrorPeticion(obs::ErrorPeticion::Tipo::conexion_perdida, p.tipo + ": " + motivo);
    p.al_responder(std::move(r));
}

// The connection's thread: serves the queued requests, hands on what came in, and between
// two messages sleeps in the client until OBS, a request or the stop wakes it.
void ControlOBS::bucle(std::stop_token parada) {
    while (!parada.stop_requested()) {
        if (!ws_) {
            reconectar(parada);
            continue;
        }
        atender_pendientes();
        entregar_eventos();
        if (!ws_->abierto()) {
            tras_perdida();
            continue;
        }
        {
            std::lock_guard<std::mutex> guarda(cerrojo_);
            if (!pendientes_.empty() || parada.stop_requested()) continue;
        }
        ws_->esperar(Reloj::now() + SIN_FIN);
        entregar_eventos();
        if (!ws_->abierto()) tras_perdida();
    }
}

void ControlOBS::atender_pendientes() {
    for (Pendiente& p : tomar_pendientes()) {
        Respuesta r;
        const auto queda =
            std::chrono::duration_cast<std::chrono::milliseconds>(p.fin - Reloj::now());
        if (!ws_->abierto()) {
            const auto perdida = ws_->perdida();
            terminar_perdida(
                p, perdida ? perdida->motivo : "la conexión con obs-websocket está cerrada");
            continue;
        }
        // Said with the whole deadline the request was given, however much of it it waited
        // behind another.
        const obs::ErrorPeticion agotada(obs::ErrorPeticion::Tipo::tiempo_agotado,
                                         p.tipo + ": sin respuesta de obs-websocket en " +
                                             std::to_string(p.plazo.count()) + " ms");
        if (queda.count() <= 0) {
            r.error = agotada;
        } else {
            try {
                r.datos = ws_->peticion(p.tipo, p.datos, queda);
            } catch (const obs::ErrorPeticion& e) {
                r.error = e.tipo() == obs::ErrorPeticion::Tipo::tiempo_agotado ? agotada : e;
            }
        }
        // Events that came while this one was awaited go first: they happened before its end.
        entregar_eventos();
        if (p.al_responder) p.al_responder(std::move(r));
    }
}

void ControlOBS::entregar_eventos() {
    for (const obs::Evento& e : ws_->recoger_eventos()) {
        if (oyente_.evento) oyente_.evento(e);
    }
}

void ControlOBS::tras_perdida() {
    const obs::Perdida perdida =
        ws_->perdida().value_or(obs::Perdida{0, "se perdió la conexión con obs-websocket"});
    {
        std::lock_guard<std::mutex> guarda(cerrojo_);
        ws_.reset();
    }
    // Heard before it shows: whoever sees the connection closed has been told already.
    if (oyente_.perdida) oyente_.perdida(perdida);
    abierta_ = false;
}

// One attempt now; while OBS stays away, the requests that came end lost, and the next
// attempt comes after a short pause (or at once for a new request).
void ControlOBS::reconectar(std::stop_token parada) {
    std::string motivo;
    try {
        auto nuevo = std::make_unique<obs::ClienteWebSocket>(opciones_);
        {
            std::lock_guard<std::mutex> guarda(cerrojo_);
            ws_ = std::move(nuevo);
        }
        abierta_ = true;
        ++conexiones_;
        if (oyente_.vuelta) oyente_.vuelta();
        return;
    } catch (const obs::ErrorCliente& e) {
        motivo = e.what();
    }
    for (Pendiente& p : tomar_pendientes()) terminar_perdida(p, motivo);
    std::unique_lock<std::mutex> guarda(cerrojo_);
    cambio_.wait_for(guarda, PAUSA_RECONEXION,
                     [&] { return parada.stop_requested() || !pendientes_.empty(); });
}

bool ControlOBS::_esperar_websocket(const std::string& host, int port,
                                    std::chrono::milliseconds timeout) {
    const auto inicio = plataforma::ahora();
    while (plataforma::ahora() - inicio < timeout) {
        if (probar_una_vez(host, port)) {
            plataforma::escribir_linea("WebSocket de OBS disponible");
            return true;
        }
        plataforma::dormir(PAUSA_ENTRE_INTENTOS);
    }
    plataforma::escribir_linea("WebSocket de OBS no respondió a tiempo");
    return false;
}

}  // namespace control_obs

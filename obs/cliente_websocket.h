// obs-websocket 5 request client: one connection, synchronous, usable from any thread
// without an event loop (it drives its own io_context with run_for), a time-out on every wait.
// A client that subscribed to events keeps those that come, in order, until its owner takes
// them (recoger_eventos): while waiting for an answer, and when asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "obs/hechos_obs.h"

namespace obs {

using json = nlohmann::ordered_json;

// The client's own error: every failure to connect or identify (refused, timed out, a
// WebSocket handshake failure, the server closing with a code). The code is the close code
// when the server closed the socket (4009 wrong password, ...), else 0.
class ErrorCliente : public std::runtime_error {
  public:
    ErrorCliente(const std::string& mensaje, int codigo = 0)
        : std::runtime_error(mensaje), codigo_(codigo) {}
    int codigo() const { return codigo_; }

  private:
    int codigo_;
};

// A request that failed: refused by OBS (status code and comment), unanswered within the
// time-out (the connection stays open), or lost with the connection (the client is closed).
class ErrorPeticion : public std::runtime_error {
  public:
    enum class Tipo { rechazada, tiempo_agotado, conexion_perdida };
    ErrorPeticion(Tipo tipo, const std::string& mensaje, int codigo = 0)
        : std::runtime_error(mensaje), tipo_(tipo), codigo_(codigo) {}
    Tipo tipo() const { return tipo_; }
    int codigo() const { return codigo_; }  // requestStatus.code when refused, else 0

  private:
    Tipo tipo_;
    int codigo_;
};

// Where OBS's server is: by default hechos_obs's host and port, which is where the program
// always looks. The app hands it down to every owner of a client (the preparation, the panel
// and its connection, the scanner), so that a test hands its own down the same way.
struct PuntoAcceso {
    std::string host{hechos_obs::HOST_WEBSOCKET};
    int puerto = hechos_obs::PUERTO_WEBSOCKET;
};

// Host and port default to the program's endpoint.
struct OpcionesCliente {
    std::string host{hechos_obs::HOST_WEBSOCKET};
    int puerto = hechos_obs::PUERTO_WEBSOCKET;
    std::string password;
    // Identify's eventSubscriptions: 0 asks for no events (obs-websocket's default is all).
    std::uint32_t suscripciones = 0;
    std::chrono::milliseconds tiempo_conexion{5000};
    std::chrono::milliseconds tiempo_identificacion{5000};
    std::chrono::milliseconds tiempo_peticion{10000};
    std::size_t tamano_maximo_mensaje = 16 * 1024 * 1024;  // a larger message loses the link
};

// Why a connection was lost: the server's close code when it closed the socket (4009 wrong
// password, 1001 OBS quitting, ...), else 0, and what happened, as a line says it.
struct Perdida {
    int codigo = 0;
    std::string motivo;
};

// An event that OBS sent (op 5): its eventType and eventData.
struct Evento {
    std::string tipo;
    json datos = json::object();
};

class ClienteWebSocket {
  public:
    // Events kept for the owner at most; beyond them the oldest go (an owner that never takes
    // them must not make the client grow without end).
    static constexpr std::size_t EVENTOS_MAXIMOS = 256;

    // Connects, reads Hello, sends Identify (rpcVersion 1, the options' eventSubscriptions,
    // the authentication string when asked for) and waits for Identified. Throws ErrorCliente.
    explicit ClienteWebSocket(const OpcionesCliente& opciones);
    ~ClienteWebSocket();
    ClienteWebSocket(const ClienteWebSocket&) = delete;
    ClienteWebSocket& operator=(const ClienteWebSocket&) = delete;

    // Sends a Request with a fresh requestId and returns the responseData of the matching
    // RequestResponse (an empty object when absent), skipping every other message.
    // Throws ErrorPeticion.
    json peticion(const std::string& tipo, const json& datos = json::object());
    json peticion(const std::string& tipo, const json& datos, std::chrono::milliseconds tiempo);

    // False once the connection was lost or broke the protocol; it never reopens.
    bool abierto() const;
    // Like abierto(), but first looks, without waiting, whether the server has dropped the
    // connection since the last request (OBS quit or was killed between two uses): a client
    // learns of that only by reading, and its owner wants to know before it sends.
    bool comprobar_abierto();
    // The events received so far, oldest first, after taking in, without waiting, whatever
    // has already arrived; the client keeps none of them afterwards. A connection found lost
    // meanwhile closes the client, as comprobar_abierto() does (the events before it are
    // still returned).
    std::vector<Evento> recoger_eventos();
    // Why the connection was lost, once it was; nothing while it is open.
    std::optional<Perdida> perdida() const;
    // Blocks until a message comes in (an event, kept for recoger_eventos; a late answer; the
    // connection's end), despertar() is called, or `fin` passes: what a thread that owns the
    // client does between requests, instead of polling. It takes nothing in itself.
    void esperar(std::chrono::steady_clock::time_point fin);
    // Ends a wait in esperar() (or the next one, when none is under way); callable from any
    // thread while the client exists.
    void despertar();

    struct Estado;  // opaque: the connection, defined where it is driven

  private:
    std::unique_ptr<Estado> estado_;
};

// What one incoming text message means to a client that awaits `id_esperado` (empty while
// identifying). A pure function, so it can be tested and fuzzed without a socket.
struct Mensaje {
    enum class Tipo { hello, identified, respuesta, evento, omitir, error_protocolo };
    Tipo tipo = Tipo::omitir;
    json datos;               // Hello's and Identified's d; the response's responseData; the
                              // event's eventData (an empty object when absent)
    std::string tipo_evento;  // the event's eventType
    bool exito = true;        // the response's requestStatus.result
    int codigo = 0;           // the response's requestStatus.code
    std::string comentario;   // the response's requestStatus.comment, or what is wrong
};
Mensaje interpretar_mensaje(const std::string& texto, const std::string& id_esperado);

// base64(sha256(base64(sha256(password + salt)) + challenge)).
std::string cadena_autenticacion(const std::string& password, const std::string& salt,
                                 const std::string& challenge);

}  // namespace obs

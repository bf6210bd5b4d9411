#include "obs/cliente_websocket.h"

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>

#include "config/errores_json.h"
#include "obs/hechos_obs.h"
#include "plataforma/plataforma.h"

namespace obs {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Reloj = std::chrono::steady_clock;
using std::chrono::milliseconds;

// ---- Messages ----------------------------------------------------------------------------

namespace {

Mensaje error_protocolo(const std::string& que) {
    Mensaje m;
    m.tipo = Mensaje::Tipo::error_protocolo;
    m.comentario = que;
    return m;
}

int entero_acotado(const json& n) {
    constexpr long long MAXIMO = std::numeric_limits<int>::max();
    if (n.is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(n.get<std::uint64_t>(), MAXIMO));
    return static_cast<int>(std::clamp<long long>(n.get<long long>(), -MAXIMO, MAXIMO));
}

Mensaje interpretar_respuesta(const json& d, const std::string& id_esperado) {
    auto id = d.find("requestId");
    if (id == d.end() || !id->is_string()) return error_protocolo("respuesta sin requestId");
    if (id_esperado.empty() || id->get_ref<const std::string&>() != id_esperado) return {};
    auto estado = d.find("requestStatus");
    if (estado == d.end() || !estado->is_object())
        return error_protocolo("respuesta sin requestStatus");
    auto resultado = estado->find("result");
    auto codigo = estado->find("code");
    if (resultado == estado->end() || !resultado->is_boolean() || codigo == estado->end() ||
        !codigo->is_number_integer())
        return error_protocolo("requestStatus incompleto");
    Mensaje m;
    m.tipo = Mensaje::Tipo::respuesta;
    m.exito = resultado->get<bool>();
    m.codigo = entero_acotado(*codigo);
    auto comentario = estado->find("comment");
    if (comentario != estado->end() && comentario->is_string()) m.comentario = *comentario;
    auto datos = d.find("responseData");
    if (datos == d.end() || datos->is_null()) {
        m.datos = json::object();
    } else if (datos->is_object()) {
        m.datos = *datos;
    } else {
        return error_protocolo("responseData no es un objeto");
    }
    return m;
}

// An event that does not say what it is is no use to anyone: skipped, the link goes on.
Mensaje interpretar_evento(json& d) {
    Mensaje m;
    auto tipo = d.find("eventType");
    if (tipo == d.end() || !tipo->is_string()) return m;
    auto datos = d.find("eventData");
    if (datos != d.end() && !datos->is_null() && !datos->is_object()) return m;
    m.tipo = Mensaje::Tipo::evento;
    m.tipo_evento = tipo->get<std::string>();
    m.datos = datos == d.end() || datos->is_null() ? json::object() : std::move(*datos);
    return m;
}

}  // namespace

Mensaje interpretar_mensaje(const std::string& texto, const std::string& id_esperado) {
    json j;
    try {
        j = json::parse(texto);
    } catch (const json::exception& e) {
        // By kind and position only: a message may carry anything.
        return error_protocolo(errores_json::describir(e));
    }
    if (!j.is_object()) return error_protocolo("el mensaje no es un objeto");
    auto op = j.find("op");
    auto d = j.find("d");
    if (op == j.end() || !op->is_number_integer()) return error_protocolo("mensaje sin op");
    if (d == j.end() || !d->is_object()) return error_protocolo("mensaje sin d");
    Mensaje m;
    switch (op->get<long long>()) {
        case 0:
            m.tipo = Mensaje::Tipo::hello;
            m.datos = std::move(*d);
            return m;
        case 2:
            m.tipo = Mensaje::Tipo::identified;
            m.datos = std::move(*d);
            return m;
        case 5:
            return interpretar_evento(*d);
        case 7:
            return interpretar_respuesta(*d, id_esperado);
        default:  // batch responses, ops of later versions
            return m;
    }
}

std::string cadena_autenticacion(const std::string& password, const std::string& salt,
                                 const std::string& challenge) {
    const std::string secreto = plataforma::base64(plataforma::sha256(password + salt));
    return plataforma::base64(plataforma::sha256(secreto + challenge));
}

// ---- The connection ----------------------------------------------------------------------

struct ClienteWebSocket::Estado {
    OpcionesCliente opciones;
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer entrada;
    bool abierto = false;
    bool leyendo = false;                    // an async_read is outstanding
    std::optional<beast::error_code> leido;  // its outcome, the message in `entrada`
    std::uint64_t ultimo_id = 0;
    std::deque<Evento> eventos;      // received, not yet taken by the owner
    std::optional<Perdida> perdida;  // why it closed, once it did
    std::mutex cerrojo;              // one caller at a time

    explicit Estado(const OpcionesCliente& o) : opciones(o) {}
    std::string destino() const { return opciones.host + ":" + std::to_string(opciones.puerto); }
};

namespace {

using Estado = ClienteWebSocket::Estado;

// Runs the client's own io_context until `hecho` holds or the deadline passes.
template <class Condicion>
bool ejecutar_hasta(Estado& e, Reloj::time_point fin, Condicion hecho) {
    while (!hecho()) {
        if (e.io.stopped()) e.io.restart();
        if (e.io.run_one_until(fin) == 0 && !hecho()) return false;
    }
    return true;
}

// Closes the socket and lets every outstanding operation finish (aborted) before it returns,
// so nothing is left holding references into the state.
void cerrar(Estado& e) {
    e.abierto = false;
    beast::error_code ec;
    beast::get_lowest_layer(e.ws).socket().close(ec);
    e.io.restart();
    e.io.poll();
    e.leyendo = false;
    e.leido.reset();
}

struct Lectura {
    enum class Tipo { mensaje, tiempo_agotado, error } tipo;
    std::string texto;
    beast::error_code ec;
};

// Starts reading the next message unless a read is outstanding or its outcome is waiting.
void empezar_lectura(Estado& e) {
    if (e.leyendo || e.leido) return;
    e.leyendo = true;
    e.ws.async_read(e.entrada, [&e](beast::error_code ec, std::size_t) {
        e.leyendo = false;
        e.leido = ec;
    });
}

// The next whole message. After a time-out the read stays outstanding: the next wait picks
// up its outcome, so a late answer is read and then skipped by its requestId.
Lectura leer(Estado& e, Reloj::time_point fin) {
    empezar_lectura(e);
    if (!ejecutar_hasta(e, fin, [&e] { return e.leido.has_value(); }))
        return {Lectura::Tipo::tiempo_agotado, {}, {}};
    beast::error_code ec = *e.leido;
    e.leido.reset();
    if (ec) return {Lectura::Tipo::error, {}, ec};
    std::string texto = beast::buffers_to_string(e.entrada.data());
    e.entrada.consume(e.entrada.size());
    return {Lectura::Tipo::mensaje, std::move(texto), {}};
}

void guardar_evento(Estado& e, Mensaje& m) {
    if (e.eventos.size() == ClienteWebSocket::EVENTOS_MAXIMOS) e.eventos.pop_front();
    e.eventos.push_back(Evento{std::move(m.tipo_evento), std::move(m.datos)});
}

bool escribir(Estado& e, const std::string& texto, Reloj::time_point fin, beast::error_code& ec) {
    std::optional<beast::error_code> hecho;
    e.ws.text(true);
    e.ws.async_write(asio::buffer(texto),
                     [&hecho](beast::error_code r, std::size_t) { hecho = r; });
    if (!ejecutar_hasta(e, fin, [&hecho] { return hecho.has_value(); })) {
        cerrar(e);  // while `hecho` still exists for the aborted handler
        ec = asio::error::timed_out;
        return false;
    }
    ec = *hecho;
    return !ec;
}

// What a failed read means, for messages: the server's close code and reason when it closed.
std::string describir_perdida(const Estado& e, const beast::error_code& ec) {
    if (ec == websocket::error::closed) {
        const auto& razon = e.ws.reason();
        std::string texto = "obs-websocket cerró la conexión con el código " +
                            std::to_string(static_cast<int>(razon.code));
        if (!razon.reason.empty())
            texto += " (" + std::string(razon.reason.data(), razon.reason.size()) + ")";
        return texto;
    }
    return "se perdió la conexión con obs-websocket en " + e.destino() + ": " + ec.message();
}

int codigo_cierre(const Estado& e, const beast::error_code& ec) {
    return ec == websocket::error::closed ? static_cast<int>(e.ws.reason().code) : 0;
}

std::string texto_ms(milliseconds t) { return std::to_string(t.count()) + " ms"; }

[[noreturn]] void fallar_conexion(Estado& e, const std::string& texto, int codigo = 0) {
    cerrar(e);
    throw ErrorCliente(texto, codigo);
}

tcp::resolver::results_type resolver(Estado& e, Reloj::time_point fin) {
    tcp::resolver resolutor(e.io);
    std::optional<beast::error_code> hecho;
    tcp::resolver::results_type destinos;
    resolutor.async_resolve(e.opciones.host, std::to_string(e.opciones.puerto),
                            [&](beast::error_code ec, tcp::resolver::results_type r) {
                                hecho = ec;
                                destinos = std::move(r);
                            });
    if (!ejecutar_hasta(e, fin, [&hecho] { return hecho.has_value(); })) {
        resolutor.cancel();
        fallar_conexion(e, "No se pudo conectar con obs-websocket en " + e.destino() +
                               ": tiempo agotado (" + texto_ms(e.opciones.tiempo_conexion) + ")");
    }
    if (*hecho)
        fallar_conexion(e, "No se pudo resolver " + e.opciones.host + ": " + hecho->message());
    return destinos;
}

// TCP (each resolved address in turn) and the WebSocket upgrade, within the connect time.
void conectar(Estado& e) {
    const auto fin = Reloj::now() + e.opciones.tiempo_conexion;
    const auto destinos = resolver(e, fin);
    std::optional<beast::error_code> hecho;
    beast::get_lowest_layer(e.ws).async_connect(
        destinos, [&hecho](beast::error_code ec, const tcp::endpoint&) { hecho = ec; });
    const std::string agotado = "No se pudo conectar con obs-websocket en " + e.destino() +
                                ": tiempo agotado (" + texto_ms(e.opciones.tiempo_conexion) + ")";
    if (!ejecutar_hasta(e, fin, [&hecho] { return hecho.has_value(); }))
        fallar_conexion(e, agotado);
    if (*hecho)
        fallar_conexion(
            e, "No se pudo conectar con obs-websocket en " + e.destino() + ": " + hecho->message());
    hecho.reset();
    // One small frame per request: sent at once, not held back for coalescing.
    beast::error_code sin_efecto;
    beast::get_lowest_layer(e.ws).socket().set_option(tcp::no_delay(true), sin_efecto);
    e.ws.read_message_max(e.opciones.tamano_maximo_mensaje);
    e.ws.async_handshake(e.destino(), "/", [&hecho](beast::error_code ec) { hecho = ec; });
    if (!ejecutar_hasta(e, fin, [&hecho] { return hecho.has_value(); }))
        fallar_conexion(e, agotado);
    if (*hecho)
        fallar_conexion(
            e, "Falló el handshake WebSocket con " + e.destino() + ": " + hecho->message());
}

// The next message while identifying; every failure is the client's own error.
Mensaje siguiente_identificando(Estado& e, Reloj::time_point fin) {
    for (;;) {
        Lectura l = leer(e, fin);
        if (l.tipo == Lectura::Tipo::tiempo_agotado)
            fallar_conexion(e, "obs-websocket no completó la identificación en " +
                                   texto_ms(e.opciones.tiempo_identificacion));
        if (l.tipo == Lectura::Tipo::error)
            fallar_conexion(e, describir_perdida(e, l.ec), codigo_cierre(e, l.ec));
        Mensaje m = interpretar_mensaje(l.texto, "");
        if (m.tipo == Mensaje::Tipo::error_protocolo)
            fallar_conexion(
                e, "Mensaje no válido de obs-websocket durante la identificación: " + m.comentario);
        if (m.tipo != Mensaje::Tipo::omitir) return m;
    }
}

json mensaje_identify(Estado& e, const json& hello) {
    json d = {{"rpcVersion", hechos_obs::VERSION_RPC}};
    auto autenticacion = hello.find("authentication");
    if (autenticacion != hello.end()) {
        const json& a = *autenticacion;
        if (!a.is_object() || !a.contains("salt") || !a["salt"].is_string() ||
            !a.contains("challenge") || !a["challenge"].is_string())
            fallar_conexion(e,
                            "Mensaje no válido de obs-websocket durante la identificación: "
                            "authentication incompleto");
        d["authentication"] = cadena_autenticacion(e.opciones.password, a["salt"], a["challenge"]);
    }
    d["eventSubscriptions"] = e.opciones.suscripciones;
    return {{"op", 1}, {"d", d}};
}

void identificar(Estado& e) {
    const auto fin = Reloj::now() + e.opciones.tiempo_identificacion;
    Mensaje hello = siguiente_identificando(e, fin);
    if (hello.tipo != Mensaje::Tipo::hello) fallar_conexion(e, "obs-websocket no empezó con Hello");
    beast::error_code ec;
    if (!escribir(e, mensaje_identify(e, hello.datos).dump(), fin, ec))
        fallar_conexion(e,
                        ec == asio::error::timed_out
                            ? "obs-websocket no completó la identificación en " +
                                  texto_ms(e.opciones.tiempo_identificacion)
                            : describir_perdida(e, ec),
                        codigo_cierre(e, ec));
    for (;;) {
        Mensaje m = siguiente_identificando(e, fin);
        if (m.tipo == Mensaje::Tipo::identified) return;
        if (m.tipo == Mensaje::Tipo::hello)
            fallar_conexion(e, "obs-websocket repitió Hello durante la identificación");
    }
}

// The connection is lost: why, for the owner, then the socket closed.
void perder_conexion(Estado& e, const std::string& motivo, int codigo = 0) {
    if (!e.perdida) e.perdida = Perdida{codigo, motivo};
    cerrar(e);
}

[[noreturn]] void perder(Estado& e, const std::string& tipo, const std::string& texto,
                         int codigo = 0) {
    perder_conexion(e, texto, codigo);
    throw ErrorPeticion(ErrorPeticion::Tipo::conexion_perdida, tipo + ": " + texto);
}

std::string texto_peticion(const std::string& tipo, const std::string& id, const json& datos) {
    json d = {{"requestType", tipo}, {"requestId", id}};
    if (!datos.is_null() && !(datos.is_object() && datos.empty())) d["requestData"] = datos;
    // Window titles may carry broken UTF-8: replace it rather than fail the request.
    return json{{"op", 6}, {"d", d}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

json esperar_respuesta(Estado& e, const std::string& tipo, const std::string& id,
                       Reloj::time_point fin, milliseconds tiempo) {
    for (;;) {
        Lectura l = leer(e, fin);
        if (l.tipo == Lectura::Tipo::tiempo_agotado)
            throw ErrorPeticion(ErrorPeticion::Tipo::tiempo_agotado,
                                tipo + ": sin respuesta de obs-websocket en " + texto_ms(tiempo));
        if (l.tipo == Lectura::Tipo::error)
            perder(e, tipo, describir_perdida(e, l.ec), codigo_cierre(e, l.ec));
        Mensaje m = interpretar_mensaje(l.texto, id);
        if (m.tipo == Mensaje::Tipo::error_protocolo)
            perder(e, tipo, "mensaje no válido de obs-websocket: " + m.comentario);
        if (m.tipo == Mensaje::Tipo::evento) guardar_evento(e, m);
        if (m.tipo != Mensaje::Tipo::respuesta) continue;
        if (!m.exito) {
            std::string texto =
                tipo + ": OBS rechazó la petición con el código " + std::to_string(m.codigo);
            if (!m.comentario.empty()) texto += " (" + m.comentario + ")";
            throw ErrorPeticion(ErrorPeticion::Tipo::rechazada, texto, m.codigo);
        }
        return std::move(m.datos);
    }
}

}  // namespace

ClienteWebSocket::ClienteWebSocket(const OpcionesCliente& opciones)
    : estado_(std::make_unique<Estado>(opciones)) {
    conectar(*estado_);
    identificar(*estado_);
    estado_->abierto = true;
}

ClienteWebSocket::~ClienteWebSocket() {
    // No closing handshake: OBS copes with a dropped socket, and a silent server must not
    // hold the caller up.
    cerrar(*estado_);
}

json ClienteWebSocket::peticion(const std::string& tipo, const json& datos) {
    return peticion(tipo, datos, estado_->opciones.tiempo_peticion);
}

json ClienteWebSocket::peticion(const std::string& tipo, const json& datos, milliseconds tiempo) {
    Estado& e = *estado_;
    std::lock_guard<std::mutex> guarda(e.cerrojo);
    if (!e.abierto)
        throw ErrorPeticion(ErrorPeticion::Tipo::conexion_perdida,
                            tipo + ": la conexión con obs-websocket está cerrada");
    const auto fin = Reloj::now() + tiempo;
    const std::string id = std::to_string(++e.ultimo_id);
    beast::error_code ec;
    // A write that cannot finish would leave half a frame behind: the link is lost.
    if (!escribir(e, texto_peticion(tipo, id, datos), fin, ec))
        perder(e, tipo,
               ec == asio::error::timed_out ? "no se pudo enviar la petición en " + texto_ms(tiempo)
                                            : describir_perdida(e, ec));
    return esperar_respuesta(e, tipo, id, fin, tiempo);
}

bool ClienteWebSocket::abierto() const {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    return estado_->abierto;
}

bool ClienteWebSocket::comprobar_abierto() {
    Estado& e = *estado_;
    std::lock_guard<std::mutex> guarda(e.cerrojo);
    if (!e.abierto) return false;
    // The read stays outstanding for the next request, which then takes whatever came in
    // meanwhile (a late answer is skipped by its requestId, as after a time-out).
    empezar_lectura(e);
    if (e.io.stopped()) e.io.restart();
    e.io.poll();
    if (e.leido && *e.leido)
        perder_conexion(e, describir_perdida(e, *e.leido), codigo_cierre(e, *e.leido));
    return e.abierto;
}

std::vector<Evento> ClienteWebSocket::recoger_eventos() {
    Estado& e = *estado_;
    std::lock_guard<std::mutex> guarda(e.cerrojo);
    // Whatever has come in whole is taken now; a message still arriving stays outstanding, as
    // in comprobar_abierto().
    while (e.abierto) {
        empezar_lectura(e);
        if (e.io.stopped()) e.io.restart();
        e.io.poll();
        if (!e.leido) break;
        const beast::error_code ec = *e.leido;
        e.leido.reset();
        if (ec) {
            perder_conexion(e, describir_perdida(e, ec), codigo_cierre(e, ec));
            break;
        }
        Mensaje m = interpretar_mensaje(beast::buffers_to_string(e.entrada.data()), "");
        e.entrada.consume(e.entrada.size());
        if (m.tipo == Mensaje::Tipo::error_protocolo) {
            perder_conexion(e, "mensaje no válido de obs-websocket: " + m.comentario);
            break;
        }
        // Anything else here is a late answer to a request that timed out: skipped.
        if (m.tipo == Mensaje::Tipo::evento) guardar_evento(e, m);
    }
    std::vector<Evento> r(std::make_move_iterator(e.eventos.begin()),
                          std::make_move_iterator(e.eventos.end()));
    e.eventos.clear();
    return r;
}

std::optional<Perdida> ClienteWebSocket::perdida() const {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    return estado_->perdida;
}

void ClienteWebSocket::esperar(Reloj::time_point fin) {
    Estado& e = *estado_;
    std::lock_guard<std::mutex> guarda(e.cerrojo);
    if (!e.abierto) return;
    empezar_lectura(e);
    if (e.leido) return;  // already in: recoger_eventos takes it
    if (e.io.stopped()) e.io.restart();
    // One handler: the read's completion, or despertar's empty one.
    e.io.run_one_until(fin);
}

void ClienteWebSocket::despertar() {
    // The io_context is safe to post to from any thread; the client's lock is not taken, for
    // the owner may be holding it in esperar().
    asio::post(estado_->io, [] {});
}

}  // namespace obs

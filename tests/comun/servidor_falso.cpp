#include "tests/comun/servidor_falso.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <condition_variable>
#include <thread>

#include "obs/cliente_websocket.h"

namespace prueba {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const std::string SALT = "c2FsLWRlLXBydWViYS0xMjM0NQ==";
const std::string CHALLENGE = "cmV0by1kZS1wcnVlYmEtNjc4OTA=";

// A connection's TCP socket. Beast ends a WebSocket connection (a close frame sent or
// received, a broken frame) through teardown(), which for a plain socket also closes it, on
// the connection's own thread, while another thread may be shutting it down (Conexion::cortar):
// a race on the socket. This one's teardown is Beast's without the close, which Conexion
// does under its lock.
struct SocketServidor : tcp::socket {
    explicit SocketServidor(tcp::socket&& s) : tcp::socket(std::move(s)) {}
};

void teardown(beast::role_type, SocketServidor& s, beast::error_code& ec) {
    s.shutdown(tcp::socket::shutdown_send, ec);
    char resto[2048];
    while (!ec) s.read_some(asio::buffer(resto), ec);  // what the peer still sends, to its end
    if (ec == asio::error::eof) ec = {};
}

// The same for a read that waits asynchronously (pushed events are sent meanwhile): the
// sending half shut, the rest left to cerrar_socket.
template <class Manejador>
void async_teardown(beast::role_type, SocketServidor& s, Manejador&& manejador) {
    beast::error_code ec;
    s.shutdown(tcp::socket::shutdown_send, ec);
    asio::post(s.get_executor(), beast::bind_front_handler(std::forward<Manejador>(manejador), ec));
}

// One accepted connection. Its own thread reads and writes; other threads only shut the
// socket down (under `cerrojo`), which ends a read, or post to its own io_context what the
// connection's thread is to send between two messages (an event nobody asked for). Only
// cerrar_socket closes it.
struct Conexion {
    Conexion() : ws(SocketServidor(tcp::socket(io))) {}
    asio::io_context io;  // run only by the connection's thread, while it awaits a message
    websocket::stream<SocketServidor> ws;
    std::mutex cerrojo;
    bool cerrada = false;
    std::uint64_t suscripciones = 0x7FF;  // obs-websocket's default: all (until Identify)
    bool identificada = false;            // read and written on the connection's thread

    void cortar() {
        std::lock_guard<std::mutex> guarda(cerrojo);
        beast::error_code ec;
        ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    }
    void cerrar_socket() {
        std::lock_guard<std::mutex> guarda(cerrojo);
        beast::error_code ec;
        ws.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        ws.next_layer().close(ec);
        cerrada = true;
    }
};

std::string razon_cierre(int codigo) {
    switch (codigo) {
        case 1001:
            return "Server stopping.";
        case 4007:
            return "You must identify before sending requests.";
        case 4009:
            return "Authentication failed.";
        case 4010:
            return "Your requested RPC version is not supported by this server.";
        case 4011:
            return "Your session has been invalidated.";
        default:
            return "";
    }
}

}  // namespace

struct ServidorFalso::Estado {
    explicit Estado(OpcionesServidor o) : opciones(std::move(o)) {}
    OpcionesServidor opciones;
    asio::io_context io;
    tcp::acceptor aceptor{io};
    int puerto = 0;
    mutable std::mutex cerrojo;
    std::condition_variable despertar;
    bool parar = false;
    Manejador manejador;
    std::vector<PeticionRecibida> peticiones;
    std::vector<json> identificaciones;
    int conexiones = 0;
    std::vector<std::shared_ptr<Conexion>> abiertas;
    std::vector<std::thread> hilos;
    std::thread aceptador;

    // Waits `t` unless the server stops first; false when it stopped.
    bool esperar(std::chrono::milliseconds t) {
        std::unique_lock<std::mutex> guarda(cerrojo);
        return !despertar.wait_for(guarda, t, [this] { return parar; });
    }
};

namespace {

using Estado = ServidorFalso::Estado;

void enviar(Conexion& c, const json& mensaje) {
    c.ws.text(true);
    c.ws.write(asio::buffer(mensaje.dump()));
}

json mensaje_evento(const EventoFalso& evento) {
    return {{"op", 5},
            {"d",
             {{"eventType", evento.tipo},
              {"eventIntent", evento.intencion},
              {"eventData", evento.datos}}}};
}

void cerrar_con(Conexion& c, int codigo) {
    beast::error_code ec;
    c.ws.close(
        websocket::close_reason(static_cast<websocket::close_code>(codigo), razon_cierre(codigo)),
        ec);
}

void rechazar_handshake(Conexion& c) {
    beast::flat_buffer b;
    http::request<http::string_body> pedido;
    http::read(c.ws.next_layer(), b, pedido);
    http::response<http::string_body> respuesta{http::status::forbidden, pedido.version()};
    respuesta.body() = "Prohibido";
    respuesta.prepare_payload();
    http::write(c.ws.next_layer(), respuesta);
}

json hello(const OpcionesServidor& o) {
    json d = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
    if (!o.password.empty()) d["authentication"] = {{"challenge", CHALLENGE}, {"salt", SALT}};
    return {{"op", 0}, {"d", d}};
}

// Identify: false when the server closed the connection instead of answering.
bool identificar(Estado& s, Conexion& c, const json& d) {
    {
        std::lock_guard<std::mutex> guarda(s.cerrojo);
        s.identificaciones.push_back(d);
    }
    const auto suscripciones = d.find("eventSubscriptions");
    if (suscripciones != d.end() && suscripciones->is_number_unsigned())
        c.suscripciones = suscripciones->get<std::uint64_t>();
    if (s.opciones.cerrar_al_identificar) {
        cerrar_con(c, *s.opciones.cerrar_al_identificar);
        return false;
    }
    if (!s.opciones.password.empty()) {
        const auto a = d.find("authentication");
        if (a == d.end() || !a->is_string() ||
            *a != obs::cadena_autenticacion(s.opciones.password, SALT, CHALLENGE)) {
            cerrar_con(c, 4009);
            return false;
        }
    }
    enviar(c, {{"op", 2}, {"d", {{"negotiatedRpcVersion", 1}}}});
    return true;
}

json respuesta(const std::string& tipo, const std::string& id, const Respuesta& r) {
    json estado = {{"result", r.codigo == 100}, {"code", r.codigo}};
    if (!r.comentario.empty()) estado["comment"] = r.comentario;
    json d = {{"requestType", tipo}, {"requestId", id}, {"requestStatus", estado}};
    json datos = r.datos;
    if (r.relleno > 0) {
        if (datos.is_null()) datos = json::object();
        datos["relleno"] = std::string(r.relleno, 'x');
    }
    if (!datos.is_null()) d["responseData"] = datos;
    return {{"op", 7}, {"d", d}};
}

// A Request: false when the connection ends here.
bool atender(Estado& s, Conexion& c, const json& d) {
    const std::string tipo = d.value("requestType", "");
    const std::string id = d.value("requestId", "");
    const json datos = d.value("requestData", json::object());
    ServidorFalso::Manejador manejador;
    {
        std::lock_guard<std::mutex> guarda(s.cerrojo);
        s.peticiones.push_back({tipo, datos});
        manejador = s.manejador;
    }
    const Respuesta r = manejador ? manejador(tipo, datos) : Respuesta{};
    if (r.demora.count() > 0 && !s.esperar(r.demora)) return false;
    if (r.silencio) return true;
    if (r.cerrar_con) {
        cerrar_con(c, *r.cerrar_con);
        return false;
    }
    if (r.cortar) {
        c.cerrar_socket();
        return false;
    }
    if (r.trama_rota) {
        // FIN with the reserved opcode 0xF: no WebSocket peer may accept it.
        const unsigned char bytes[] = {0x8F, 0x02, 'n', 'o'};
        asio::write(c.ws.next_layer(), asio::buffer(bytes, sizeof bytes));
        return true;
    }
    if (r.texto_crudo) {
        c.ws.text(true);
        c.ws.write(asio::buffer(*r.texto_crudo));
        return true;
    }
    if (r.otro_request_id) enviar(c, respuesta(tipo, id + "-otro", r));
    enviar(c, respuesta(tipo, id, r));
    for (const EventoFalso& evento : r.eventos) {
        if (evento.demora.count() > 0 && !s.esperar(evento.demora)) return false;
        if ((c.suscripciones & evento.intencion) == 0) continue;
        enviar(c, mensaje_evento(evento));
    }
    return true;
}

void conversar(Estado& s, Conexion& c) {
    c.ws.read_message_max(64 * 1024 * 1024);
    c.ws.accept();
    if (!s.opciones.no_enviar_hello) enviar(c, hello(s.opciones));
    bool identificado = false;
    beast::flat_buffer b;
    for (;;) {
        // What other threads posted (pushed events) runs here, on this thread, while the read
        // is outstanding.
        std::optional<beast::error_code> leido;
        c.ws.async_read(b, [&leido](beast::error_code ec, std::size_t) { leido = ec; });
        while (!leido) {
            if (c.io.stopped()) c.io.restart();
            c.io.run_one();
        }
        if (*leido) throw beast::system_error(*leido);
        const json m = json::parse(beast::buffers_to_string(b.data()), nullptr, false);
        b.consume(b.size());
        if (!m.is_object() || !m.contains("op") || !m["op"].is_number_integer()) {
            cerrar_con(c, 4002);
            return;
        }
        const int op = m["op"].get<int>();
        const json d = m.value("d", json::object());
        if (op == 1) {
            if (!identificar(s, c, d)) return;
            identificado = true;
            c.identificada = true;
        } else if (op == 6) {
            if (!identificado) {
                cerrar_con(c, 4007);
                return;
            }
            if (!atender(s, c, d)) return;
        }
    }
}

void servir_conexion(Estado& s, const std::shared_ptr<Conexion>& c) {
    try {
        if (s.opciones.callar_handshake) {
            s.esperar(std::chrono::hours(1));  // until the server stops
        } else if (s.opciones.rechazar_handshake) {
            rechazar_handshake(*c);
        } else {
            conversar(s, *c);
        }
    } catch (const std::exception&) {
        // The client went away or broke the protocol: this connection is over.
    }
    c->cerrar_socket();
}

void aceptar(Estado& s) {
    for (;;) {
        auto c = std::make_shared<Conexion>();
        beast::error_code ec;
        s.aceptor.accept(c->ws.next_layer(), ec);
        std::lock_guard<std::mutex> guarda(s.cerrojo);
        if (s.parar || ec) return;
        ++s.conexiones;
        s.abiertas.push_back(c);
        s.hilos.emplace_back([&s, c] { servir_conexion(s, c); });
    }
}

}  // namespace

ServidorFalso::ServidorFalso(OpcionesServidor opciones)
    : estado_(std::make_shared<Estado>(std::move(opciones))) {
    Estado& s = *estado_;
    const tcp::endpoint local(asio::ip::make_address("127.0.0.1"),
                              static_cast<std::uint16_t>(s.opciones.puerto));
    s.aceptor.open(local.protocol());
    s.aceptor.set_option(tcp::acceptor::reuse_address(true));
    s.aceptor.bind(local);
    s.aceptor.listen();
    s.puerto = s.aceptor.local_endpoint().port();
    s.aceptador = std::thread([&s] { aceptar(s); });
}

ServidorFalso::~ServidorFalso() {
    Estado& s = *estado_;
    std::vector<std::shared_ptr<Conexion>> abiertas;
    {
        std::lock_guard<std::mutex> guarda(s.cerrojo);
        s.parar = true;
        abiertas = s.abiertas;
    }
    s.despertar.notify_all();
    for (auto& c : abiertas) c->cortar();
    {
        // Wakes the blocked accept, which then sees `parar`.
        tcp::socket despertador(s.io);
        beast::error_code ec;
        despertador.connect(
            {asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(s.puerto)}, ec);
    }
    s.aceptador.join();
    for (auto& h : s.hilos) h.join();
}

int ServidorFalso::puerto() const { return estado_->puerto; }

void ServidorFalso::al_recibir(Manejador manejador) {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    estado_->manejador = std::move(manejador);
}

std::vector<PeticionRecibida> ServidorFalso::peticiones() const {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    return estado_->peticiones;
}

std::vector<json> ServidorFalso::identificaciones() const {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    return estado_->identificaciones;
}

int ServidorFalso::conexiones() const {
    std::lock_guard<std::mutex> guarda(estado_->cerrojo);
    return estado_->conexiones;
}

void ServidorFalso::empujar(const EventoFalso& evento) {
    std::vector<std::shared_ptr<Conexion>> abiertas;
    {
        std::lock_guard<std::mutex> guarda(estado_->cerrojo);
        abiertas = estado_->abiertas;
    }
    for (auto& c : abiertas) {
        // Weakly held: a connection that ends first keeps the handler in its own queue, which
        // must not keep the connection.
        asio::post(c->io, [debil = std::weak_ptr<Conexion>(c), evento] {
            const auto conexion = debil.lock();
            if (!conexion || !conexion->identificada ||
                (conexion->suscripciones & evento.intencion) == 0)
                return;
            beast::error_code ec;
            conexion->ws.text(true);
            conexion->ws.write(asio::buffer(mensaje_evento(evento).dump()), ec);
        });
    }
}

void ServidorFalso::cortar_conexiones() {
    std::vector<std::shared_ptr<Conexion>> abiertas;
    {
        std::lock_guard<std::mutex> guarda(estado_->cerrojo);
        abiertas = estado_->abiertas;
    }
    for (auto& c : abiertas) c->cortar();
}

}  // namespace prueba

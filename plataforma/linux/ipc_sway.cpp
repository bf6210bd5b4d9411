/*
 * Speaks sway's IPC protocol over a Unix stream socket. A question goes from preguntar through
 * conexion, which opens or reuses the thread's connection, to pedir, which sends one framed
 * message and reads whole messages until one has the type it asked for. Events met on the way wait
 * in eventos_, which leer_evento empties before it turns to the socket. A failed exchange closes
 * the descriptor, and the next call to conexion sees that and connects again.
 */
#include "plataforma/linux/ipc_sway.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace sway {

namespace {

constexpr char MAGIA[] = {'i', '3', '-', 'i', 'p', 'c'};
// MAGIA is a list of characters with no terminating zero, so the header is 6 + 4 + 4 = 14 bytes.
constexpr std::size_t LARGO_CABECERA = sizeof(MAGIA) + 8;
// How long one reply may take: a tree of hundreds of windows comes in milliseconds, so this
// only bounds a compositor that stopped answering.
constexpr auto ESPERA_RESPUESTA = std::chrono::seconds(5);
// A larger payload is no reply of a compositor but a broken stream.
constexpr std::uint32_t CARGA_MAXIMA = 64u << 20;

// A variable set to nothing counts as unset, so an empty SWAYSOCK never becomes a path to connect
// to.
std::optional<std::string> variable(const char* nombre) {
    const char* v = std::getenv(nombre);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

}  // namespace

std::optional<std::string> ruta_socket() {
    if (!variable("WAYLAND_DISPLAY")) return std::nullopt;
    return variable("SWAYSOCK");
}

Conexion::Conexion(const std::string& ruta) {
    sockaddr_un direccion{};
    // The path must fit with its terminating zero, which the copy below includes; a longer one
    // leaves fd_ at -1, so abierta() is false.
    if (ruta.size() >= sizeof(direccion.sun_path)) return;
    direccion.sun_family = AF_UNIX;
    std::memcpy(direccion.sun_path, ruta.c_str(), ruta.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&direccion), sizeof(direccion)) != 0) {
        cerrar();
    }
}

Conexion::~Conexion() { cerrar(); }

void Conexion::cerrar() {
    if (fd_ >= 0) close(fd_);
    // With -1 stored, a second call does nothing; the destructor relies on this after a failure
    // has already closed the descriptor.
    fd_ = -1;
}

bool Conexion::enviar(std::uint32_t tipo, const std::string& carga) {
    if (fd_ < 0 || carga.size() > CARGA_MAXIMA) return false;
    std::string mensaje(MAGIA, sizeof(MAGIA));
    const auto largo = static_cast<std::uint32_t>(carga.size());
    mensaje.append(reinterpret_cast<const char*>(&largo), sizeof(largo));
    mensaje.append(reinterpret_cast<const char*>(&tipo), sizeof(tipo));
    mensaje += carga;
    std::size_t hecho = 0;
    // A stream socket may take part of the message, so the loop goes on from the first byte not
    // yet sent.
    while (hecho < mensaje.size()) {
        // MSG_NOSIGNAL: a compositor gone away is a failed question, not SIGPIPE's end.
        const ssize_t n = send(fd_, mensaje.data() + hecho, mensaje.size() - hecho, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        hecho += static_cast<std::size_t>(n);
    }
    return true;
}

// Fills exactly `largo` bytes or fails. The limit is a point in time, so a peer that sends a byte
// now and then cannot stretch the wait.
bool Conexion::leer_exacto(char* destino, std::size_t largo,
                           std::chrono::steady_clock::time_point limite) {
    std::size_t hecho = 0;
    while (hecho < largo) {
        const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (queda.count() < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        const int listo = poll(&p, 1, static_cast<int>(queda.count()));
        if (listo < 0 && errno == EINTR) continue;
        if (listo <= 0) return false;
        const ssize_t n = recv(fd_, destino + hecho, largo - hecho, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes means the other end closed the connection.
        if (n <= 0) return false;
        hecho += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Conexion::Evento> Conexion::recibir(std::chrono::steady_clock::time_point limite) {
    char cabecera[LARGO_CABECERA];
    if (!leer_exacto(cabecera, sizeof(cabecera), limite) ||
        std::memcmp(cabecera, MAGIA, sizeof(MAGIA)) != 0) {
        return std::nullopt;
    }
    std::uint32_t largo = 0;
    std::uint32_t tipo = 0;
    std::memcpy(&largo, cabecera + sizeof(MAGIA), sizeof(largo));
    std::memcpy(&tipo, cabecera + sizeof(MAGIA) + sizeof(largo), sizeof(tipo));
    // The length comes from the stream, so it is checked before that much memory is set aside.
    if (largo > CARGA_MAXIMA) return std::nullopt;
    std::string carga(largo, '\0');
    if (largo > 0 && !leer_exacto(carga.data(), largo, limite)) return std::nullopt;
    return Evento{tipo, std::move(carga)};
}

std::optional<std::string> Conexion::pedir(Mensaje tipo, const std::string& carga) {
    const auto numero = static_cast<std::uint32_t>(tipo);
    if (!enviar(numero, carga)) {
        cerrar();
        return std::nullopt;
    }
    const auto limite = std::chrono::steady_clock::now() + ESPERA_RESPUESTA;
    while (true) {
        auto m = recibir(limite);
        if (!m) {
            // Part of a message may have been read: the stream is no longer in step.
            cerrar();
            return std::nullopt;
        }
        if (m->tipo == numero) return std::move(m->carga);
        // The high bit marks an event: 0x80000003 is kept for leer_evento, while a reply of some
        // other type is dropped and the wait goes on under the same limit.
        if (m->tipo & 0x80000000u) eventos_.push_back(std::move(*m));
    }
}

std::optional<Conexion::Evento> Conexion::leer_evento(std::chrono::milliseconds espera) {
    if (!eventos_.empty()) {
        Evento e = std::move(eventos_.front());
        eventos_.erase(eventos_.begin());
        return e;
    }
    if (fd_ < 0) return std::nullopt;
    const auto limite = std::chrono::steady_clock::now() + espera;
    // Nothing waiting within the time is no fault; a header that starts but does not end is.
    pollfd p{fd_, POLLIN, 0};
    const int listo = poll(&p, 1, static_cast<int>(espera.count()));
    if (listo <= 0) return std::nullopt;
    // Once bytes are there the message gets at least ESPERA_RESPUESTA to finish: with `espera` at
    // 100 ms and data after 80 ms, the limit is about 5.08 s, because giving up halfway would cost
    // the connection.
    auto m = recibir(std::max(limite, std::chrono::steady_clock::now() + ESPERA_RESPUESTA));
    if (!m) cerrar();
    return m;
}

namespace {

struct PorHilo {
    std::string ruta;
    std::unique_ptr<Conexion> c;
};

}  // namespace

// The thread's PorHilo owns the connection, so the pointer must not be deleted or handed to
// another thread, and a later call that reconnects makes it dangling.
Conexion* conexion() {
    thread_local PorHilo hilo;
    const auto ruta = ruta_socket();
    if (!ruta) {
        hilo.c.reset();
        return nullptr;
    }
    if (!hilo.c || !hilo.c->abierta() || hilo.ruta != *ruta) {
        hilo.ruta = *ruta;
        // A failed attempt is stored too, closed, so the next call tries again. Replacing the
        // object also discards the events queued in the old one.
        hilo.c = std::make_unique<Conexion>(*ruta);
    }
    return hilo.c->abierta() ? hilo.c.get() : nullptr;
}

std::optional<std::string> preguntar(Mensaje tipo, const std::string& carga) {
    Conexion* c = conexion();
    if (!c) return std::nullopt;
    return c->pedir(tipo, carga);
}

}  // namespace sway

#include "plataforma/posix/red_posix.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace red_posix {

namespace {

using Reloj = std::chrono::steady_clock;

bool esperar_conexion(int s, std::chrono::milliseconds tiempo) {
    const auto limite = Reloj::now() + tiempo;
    for (;;) {
        auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now());
        if (resta.count() < 0) return false;
        pollfd p{s, POLLOUT, 0};
        int n = poll(&p, 1, static_cast<int>(resta.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        int error = 0;
        socklen_t largo = sizeof error;
        return getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &largo) == 0 && error == 0;
    }
}

bool conectar(const addrinfo& a, std::chrono::milliseconds tiempo) {
    int s = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (s < 0) return false;
    bool bien = connect(s, a.ai_addr, a.ai_addrlen) == 0;
    if (!bien && errno == EINPROGRESS) bien = esperar_conexion(s, tiempo);
    close(s);
    return bien;
}

}  // namespace

bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo) {
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(puerto).c_str(), &pista, &lista) != 0) {
        return false;
    }
    bool bien = false;
    for (const addrinfo* a = lista; a && !bien; a = a->ai_next) bien = conectar(*a, tiempo_maximo);
    freeaddrinfo(lista);
    return bien;
}

}  // namespace red_posix

// Port probe with Winsock: a non-blocking connect awaited with select.
#include "plataforma/windows_comun/red_windows.h"

// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <mutex>
#include <string>

namespace red_windows {

namespace {

void iniciar_winsock() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        WSADATA datos;
        if (WSAStartup(MAKEWORD(2, 2), &datos) != 0) texto_win32::fallar("WSAStartup");
    });
}

bool conectar(const addrinfo& direccion, std::chrono::milliseconds tiempo_maximo) {
    SOCKET s = socket(direccion.ai_family, direccion.ai_socktype, direccion.ai_protocol);
    if (s == INVALID_SOCKET) return false;
    u_long sin_bloqueo = 1;
    bool abierta = false;
    if (ioctlsocket(s, FIONBIO, &sin_bloqueo) == 0) {
        if (connect(s, direccion.ai_addr, static_cast<int>(direccion.ai_addrlen)) == 0) {
            abierta = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set escritura, fallo;
            FD_ZERO(&escritura);
            FD_ZERO(&fallo);
            FD_SET(s, &escritura);
            FD_SET(s, &fallo);
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(tiempo_maximo);
            timeval espera{static_cast<long>(us.count() / 1000000),
                           static_cast<long>(us.count() % 1000000)};
            if (select(0, nullptr, &escritura, &fallo, &espera) > 0 && FD_ISSET(s, &escritura)) {
                int error = 0;
                int largo = sizeof(error);
                abierta = getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                     &largo) == 0 &&
                          error == 0;
            }
        }
    }
    closesocket(s);
    return abierta;
}

}  // namespace

bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo) {
    iniciar_winsock();
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    pista.ai_protocol = IPPROTO_TCP;
    addrinfo* direcciones = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(puerto).c_str(), &pista, &direcciones) != 0) {
        return false;
    }
    bool abierta = false;
    for (const addrinfo* d = direcciones; d != nullptr && !abierta; d = d->ai_next) {
        abierta = conectar(*d, tiempo_maximo);
    }
    freeaddrinfo(direcciones);
    return abierta;
}

}  // namespace red_windows

// Real SHA-256, base64, random bytes and TCP probes in the simulated platform: the
// obs-websocket handshake of the tests must agree with a real server. On Linux they are the
// POSIX ones of the Linux back end (plataforma/posix/, built in here too); on Windows, below.
#include "plataforma/plataforma.h"
#include "plataforma/simulada/estado.h"

#ifdef _WIN32
// winsock2.h before windows.h, windows.h before bcrypt.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <bcrypt.h>

namespace plataforma {

std::string bytes_aleatorios(std::size_t n) {
    std::string r(n, '\0');
    if (n && BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(r.data()), static_cast<ULONG>(n),
                             BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
        throw ErrorPlataforma("BCryptGenRandom falló");
    }
    return r;
}

std::string sha256(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    if (BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        throw ErrorPlataforma("BCryptOpenAlgorithmProvider falló");
    }
    std::string r(32, '\0');
    NTSTATUS resultado =
        BCryptHash(algoritmo, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), reinterpret_cast<PUCHAR>(r.data()), 32);
    BCryptCloseAlgorithmProvider(algoritmo, 0);
    if (resultado != 0) throw ErrorPlataforma("BCryptHash falló");
    return r;
}

std::string base64(const std::string& bytes) {
    static const char ALFABETO[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    r.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        r += ALFABETO[(v >> 18) & 63];
        r += ALFABETO[(v >> 12) & 63];
        r += i + 1 < bytes.size() ? ALFABETO[(v >> 6) & 63] : '=';
        r += i + 2 < bytes.size() ? ALFABETO[v & 63] : '=';
    }
    return r;
}

}  // namespace plataforma

namespace simulada::interno {

namespace {

bool conectar(const addrinfo* a, std::chrono::milliseconds tiempo) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) return false;
    u_long si = 1;
    ioctlsocket(s, FIONBIO, &si);
    bool bien = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
    if (!bien && WSAGetLastError() == WSAEWOULDBLOCK) {
        WSAPOLLFD p{};
        p.fd = s;
        p.events = POLLOUT;
        if (WSAPoll(&p, 1, static_cast<int>(tiempo.count())) == 1) {
            int error = 0;
            socklen_t largo = sizeof error;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &largo);
            bien = error == 0;
        }
    }
    closesocket(s);
    return bien;
}

}  // namespace

bool probar_puerto_real(const std::string& host, int puerto, std::chrono::milliseconds tiempo) {
    static const bool iniciado = [] {
        WSADATA datos;
        return WSAStartup(MAKEWORD(2, 2), &datos) == 0;
    }();
    if (!iniciado) return false;
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(puerto).c_str(), &pista, &lista) != 0) {
        return false;
    }
    bool bien = false;
    for (const addrinfo* a = lista; a && !bien; a = a->ai_next) bien = conectar(a, tiempo);
    freeaddrinfo(lista);
    return bien;
}

}  // namespace simulada::interno

#else

#include "plataforma/posix/red_posix.h"

namespace simulada::interno {

bool probar_puerto_real(const std::string& host, int puerto, std::chrono::milliseconds tiempo) {
    return red_posix::probar_puerto(host, puerto, tiempo);
}

}  // namespace simulada::interno

#endif

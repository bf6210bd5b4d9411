// Random bytes from the kernel; SHA-256 and base64 from OpenSSL's libcrypto. Built into the
// Linux back end and, on Linux, into the simulated one, whose obs-websocket handshake must agree
// with a real server's.
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

#include "plataforma/plataforma.h"

namespace plataforma {

std::string bytes_aleatorios(std::size_t n) {
    std::string r(n, '\0');
    std::size_t hechos = 0;
    while (hechos < n) {
        ssize_t leidos = getrandom(r.data() + hechos, n - hechos, 0);
        if (leidos < 0) {
            if (errno == EINTR) continue;
            throw ErrorPlataforma("getrandom falló");
        }
        hechos += static_cast<std::size_t>(leidos);
    }
    return r;
}

std::string sha256(const std::string& bytes) {
    unsigned char digesto[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digesto, &largo, EVP_sha256(), nullptr) != 1) {
        throw ErrorPlataforma("EVP_Digest falló");
    }
    return std::string(reinterpret_cast<char*>(digesto), largo);
}

std::string base64(const std::string& bytes) {
    std::string r((bytes.size() + 2) / 3 * 4 + 1, '\0');
    int largo = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(r.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
    r.resize(static_cast<std::size_t>(largo));
    return r;
}

}  // namespace plataforma

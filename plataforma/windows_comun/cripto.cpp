// Random bytes, SHA-256 and base64 from the system's own cryptography (CNG and CryptoAPI).
// Built into the Win32 back end and, on Windows, into the simulated one, whose obs-websocket
// handshake must agree with a real server's.
// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <bcrypt.h>
#include <wincrypt.h>

#include <string>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

[[noreturn]] void fallar_estado(const std::string& que, NTSTATUS estado) {
    throw ErrorPlataforma(que + ": NTSTATUS " + std::to_string(static_cast<unsigned long>(estado)));
}

}  // namespace

std::string bytes_aleatorios(std::size_t n) {
    std::string bytes(n, '\0');
    if (n == 0) return bytes;
    const NTSTATUS estado = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                                            static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(estado)) fallar_estado("BCryptGenRandom", estado);
    return bytes;
}

std::string sha256(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algoritmo = nullptr;
    NTSTATUS estado = BCryptOpenAlgorithmProvider(&algoritmo, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(estado)) fallar_estado("BCryptOpenAlgorithmProvider", estado);
    std::string resumen(32, '\0');
    std::string entrada = bytes;  // BCryptHash takes a non-const buffer
    estado = BCryptHash(algoritmo, nullptr, 0, reinterpret_cast<PUCHAR>(entrada.data()),
                        static_cast<ULONG>(entrada.size()),
                        reinterpret_cast<PUCHAR>(resumen.data()), 32);
    BCryptCloseAlgorithmProvider(algoritmo, 0);
    if (!BCRYPT_SUCCESS(estado)) fallar_estado("BCryptHash", estado);
    return resumen;
}

std::string base64(const std::string& bytes) {
    if (bytes.empty()) return {};
    const auto* datos = reinterpret_cast<const BYTE*>(bytes.data());
    const DWORD banderas = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD largo = 0;
    if (!CryptBinaryToStringA(datos, static_cast<DWORD>(bytes.size()), banderas, nullptr, &largo)) {
        texto_win32::fallar("CryptBinaryToStringA");
    }
    std::string texto(largo, '\0');
    if (!CryptBinaryToStringA(datos, static_cast<DWORD>(bytes.size()), banderas, texto.data(),
                              &largo)) {
        texto_win32::fallar("CryptBinaryToStringA");
    }
    texto.resize(largo);  // the second call counts the characters without the final NUL
    while (!texto.empty() &&
           (texto.back() == '\0' || texto.back() == '\r' || texto.back() == '\n')) {
        texto.pop_back();
    }
    return texto;
}

}  // namespace plataforma

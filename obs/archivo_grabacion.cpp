#include "obs/archivo_grabacion.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace archivo_grabacion {

namespace {

// Matroska's element ids, their length marker kept, as the format writes them.
constexpr std::uint32_t EBML = 0x1A45DFA3;
constexpr std::uint32_t SEGMENTO = 0x18538067;
constexpr std::uint32_t INFO = 0x1549A966;
constexpr std::uint32_t ESCALA = 0x2AD7B1;  // TimecodeScale, nanoseconds a tick
constexpr std::uint32_t CLUSTER = 0x1F43B675;
constexpr std::uint32_t TIEMPO_CLUSTER = 0xE7;
constexpr std::uint32_t BLOQUE_SIMPLE = 0xA3;
constexpr std::uint32_t GRUPO = 0xA0;
constexpr std::uint32_t BLOQUE = 0xA1;
constexpr std::uint64_t DESCONOCIDO = ~std::uint64_t{0};

// A variable-length integer: its first byte's leading zeros say how many bytes follow. The id
// keeps its marker bit; a size drops it, and all ones is an unknown size.
bool leer_vint(std::istream& d, bool es_id, std::uint64_t& valor, int maximo) {
    const int primero = d.get();
    if (primero == std::char_traits<char>::eof() || primero == 0) return false;
    int largo = 1;
    while (largo <= 8 && !(primero & (0x80 >> (largo - 1)))) ++largo;
    if (largo > maximo) return false;
    std::uint64_t v = es_id ? static_cast<std::uint64_t>(primero)
                            : static_cast<std::uint64_t>(primero & ((0x80 >> (largo - 1)) - 1));
    bool todo_unos = v == static_cast<std::uint64_t>((0x80 >> (largo - 1)) - 1);
    for (int i = 1; i < largo; ++i) {
        const int b = d.get();
        if (b == std::char_traits<char>::eof()) return false;
        v = (v << 8) | static_cast<std::uint64_t>(b);
        todo_unos = todo_unos && b == 0xFF;
    }
    valor = !es_id && todo_unos ? DESCONOCIDO : v;
    return true;
}

bool leer_entero(std::istream& d, std::uint64_t largo, std::uint64_t& valor) {
    if (largo > 8) return false;
    valor = 0;
    for (std::uint64_t i = 0; i < largo; ++i) {
        const int b = d.get();
        if (b == std::char_traits<char>::eof()) return false;
        valor = (valor << 8) | static_cast<std::uint64_t>(b);
    }
    return true;
}

// A block's time, relative to its cluster: after the track number, a signed 16-bit count.
bool leer_tiempo_bloque(std::istream& d, std::int64_t& relativo) {
    std::uint64_t pista = 0;
    if (!leer_vint(d, false, pista, 8)) return false;
    const int alto = d.get();
    const int bajo = d.get();
    if (bajo == std::char_traits<char>::eof() || alto == std::char_traits<char>::eof()) {
        return false;
    }
    relativo = static_cast<std::int16_t>(static_cast<std::uint16_t>((alto << 8) | bajo));
    return true;
}

}  // namespace

std::optional<std::int64_t> duracion_mkv_ms(std::istream& d) {
    std::uint64_t id = 0;
    std::uint64_t largo = 0;
    if (!leer_vint(d, true, id, 4) || id != EBML || !leer_vint(d, false, largo, 8) ||
        largo == DESCONOCIDO || !d.seekg(static_cast<std::streamoff>(largo), std::ios::cur)) {
        return std::nullopt;
    }
    std::uint64_t escala = 1000000;
    std::int64_t cluster = 0;
    std::optional<std::int64_t> ultimo;  // in ticks
    // One flat pass: the containers on the way to the blocks are entered, every other element
    // is stepped over by its size, so a cluster of unknown size (a stream written live) reads
    // as well as one whose size was written after it.
    while (leer_vint(d, true, id, 4) && leer_vint(d, false, largo, 8)) {
        if (id == SEGMENTO || id == CLUSTER || id == INFO || id == GRUPO) continue;
        if (largo == DESCONOCIDO) break;
        const std::streampos inicio = d.tellg();
        std::uint64_t valor = 0;
        if (id == ESCALA) {
            if (!leer_entero(d, largo, valor)) break;
            if (valor > 0 && valor <= 1000000000) escala = valor;
        } else if (id == TIEMPO_CLUSTER) {
            if (!leer_entero(d, largo, valor) || valor > (std::uint64_t{1} << 52)) break;
            cluster = static_cast<std::int64_t>(valor);
        } else if (id == BLOQUE_SIMPLE || id == BLOQUE) {
            std::int64_t relativo = 0;
            if (!leer_tiempo_bloque(d, relativo)) break;
            const std::int64_t t = cluster + relativo;
            ultimo = ultimo ? std::max(*ultimo, t) : t;
        }
        if (!d.seekg(inicio + static_cast<std::streamoff>(largo))) break;
    }
    if (!ultimo) return std::nullopt;
    // Ticks to milliseconds, in a type that holds any product of the two.
    const long double ms = static_cast<long double>(std::max<std::int64_t>(*ultimo, 0)) *
                           static_cast<long double>(escala) / 1e6L;
    return static_cast<std::int64_t>(std::min(ms, 9.0e18L));
}

std::optional<std::int64_t> duracion_mkv_ms(const std::string& ruta) {
    std::ifstream archivo(std::filesystem::path(std::u8string(ruta.begin(), ruta.end())),
                          std::ios::binary);
    if (!archivo) return std::nullopt;
    return duracion_mkv_ms(archivo);
}

}  // namespace archivo_grabacion

// How much a recording's Matroska file holds, read from its clusters and blocks: a whole file,
// one cut short as a full disk leaves it, one written live (clusters of unknown size), and
// what is not Matroska.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "obs/archivo_grabacion.h"

namespace {

using Bytes = std::string;

Bytes id(std::uint32_t valor) {
    Bytes r;
    for (int corrimiento = 24; corrimiento >= 0; corrimiento -= 8) {
        const auto b = static_cast<char>((valor >> corrimiento) & 0xFF);
        if (!r.empty() || b != 0) r += b;
    }
    return r;
}

// An element with its size written in 8 bytes (or unknown: all ones).
Bytes elemento(std::uint32_t cual, const Bytes& contenido, bool tamano_desconocido = false) {
    Bytes r = id(cual) + '\x01';
    for (int corrimiento = 48; corrimiento >= 0; corrimiento -= 8) {
        r += tamano_desconocido ? '\xFF'
                                : static_cast<char>((contenido.size() >> corrimiento) & 0xFF);
    }
    return r + contenido;
}

Bytes entero(std::uint32_t cual, std::uint64_t valor) {
    Bytes v;
    for (int corrimiento = 24; corrimiento >= 0; corrimiento -= 8) {
        v += static_cast<char>((valor >> corrimiento) & 0xFF);
    }
    return elemento(cual, v);
}

// A SimpleBlock of track 1 at `relativo` ticks from its cluster, with a few bytes of frame.
Bytes bloque(std::int16_t relativo) {
    const auto r = static_cast<std::uint16_t>(relativo);
    return elemento(0xA3, Bytes{'\x81', static_cast<char>(r >> 8), static_cast<char>(r & 0xFF),
                                '\x80', 'x', 'y', 'z'});
}

Bytes cluster(std::uint64_t tiempo, const std::vector<std::int16_t>& bloques,
              bool tamano_desconocido = false) {
    Bytes c = entero(0xE7, tiempo);
    for (const auto b : bloques) c += bloque(b);
    return elemento(0x1F43B675, c, tamano_desconocido);
}

Bytes archivo(const Bytes& segmento, bool segmento_desconocido = false) {
    return elemento(0x1A45DFA3, entero(0x4282, 0)) +  // EBML header, its DocType left out
           elemento(0x18538067, segmento, segmento_desconocido);
}

std::optional<std::int64_t> duracion(const Bytes& b) {
    std::istringstream datos(b);
    return archivo_grabacion::duracion_mkv_ms(datos);
}

TEST(ArchivoGrabacion, LaDuracionEsLaDelUltimoFotogramaDelArchivo) {
    const Bytes info = elemento(0x1549A966, entero(0x2AD7B1, 1000000));
    const Bytes entera =
        archivo(info + cluster(0, {0, 33, 66}) + cluster(2000, {0, 40}) + cluster(4000, {17}));
    struct Caso {
        const char* nombre;
        Bytes datos;
        std::optional<std::int64_t> ms;
    };
    const Caso casos[] = {
        {"entera", entera, 4017},
        // Cut inside its last cluster, as a full disk cuts it: what is there counts.
        {"cortada", entera.substr(0, entera.size() - 12), 2040},
        {"cortada_en_un_bloque", entera.substr(0, entera.size() - 3), 4017},
        // Written live: segment and clusters of unknown size.
        {"en_vivo",
         archivo(info + cluster(0, {0, 20}, true) + cluster(1000, {-5, 500}, true), true), 1500},
        // Ticks of 10 ms instead of Matroska's default 1 ms.
        {"otra_escala", archivo(elemento(0x1549A966, entero(0x2AD7B1, 10000000)) +
                                cluster(100, {0, 50})),
         1500},
        {"sin_info_escala_por_defecto", archivo(cluster(0, {250})), 250},
        {"sin_fotogramas", archivo(info + cluster(0, {})), std::nullopt},
        {"no_es_matroska", "RIFF....AVI LIST", std::nullopt},
        {"vacio", "", std::nullopt},
        {"solo_cabecera", entera.substr(0, 10), std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(duracion(c.datos), c.ms);
    }
    EXPECT_EQ(archivo_grabacion::duracion_mkv_ms(std::string("/no/existe.mkv")), std::nullopt);
}

}  // namespace

#include "tests/comun/carpeta_temporal.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <system_error>

namespace prueba {

namespace fs = std::filesystem;

namespace {

std::string sufijo_aleatorio() {
    static thread_local std::mt19937_64 generador{std::random_device{}()};
    char texto[17];
    std::snprintf(texto, sizeof texto, "%016llx", static_cast<unsigned long long>(generador()));
    return texto;
}

// Owner rights back on every folder below `carpeta` (itself first, or it cannot be listed).
void devolver_permisos(const fs::path& carpeta) {
    std::error_code e;
    if (!fs::is_directory(fs::symlink_status(carpeta, e))) return;
    fs::permissions(carpeta, fs::perms::owner_all, fs::perm_options::add, e);
    for (const auto& entrada : fs::directory_iterator(carpeta, e)) {
        devolver_permisos(entrada.path());
    }
}

}  // namespace

CarpetaTemporal::CarpetaTemporal(std::string_view prefijo) {
    const fs::path base = fs::temp_directory_path();
    for (int intento = 0; intento < 100; ++intento) {
        const fs::path candidata = base / (std::string(prefijo) + "_" + sufijo_aleatorio());
        std::error_code e;
        if (fs::create_directory(candidata, e)) {
            // Only its owner may look inside, as with mkdtemp.
            fs::permissions(candidata, fs::perms::owner_all, fs::perm_options::replace, e);
            camino_ = candidata;
            // UTF-8, as the program's paths are, whatever the system's narrow code page.
            const std::u8string utf8 = candidata.u8string();
            ruta_.assign(utf8.begin(), utf8.end());
            return;
        }
        if (e)
            throw std::runtime_error("no se pudo crear " + candidata.string() + ": " + e.message());
    }
    throw std::runtime_error("no se encontró un nombre libre para una carpeta temporal");
}

CarpetaTemporal::~CarpetaTemporal() {
    devolver_permisos(camino_);
    std::error_code ignorado;
    fs::remove_all(camino_, ignorado);
}

}  // namespace prueba

// The simulated session, files, network, clock and output. Files are the real ones (tests
// use temporary folders); the clock, the ports and the output are virtual, save for the ports
// that a test hands to the real network (puertos_reales), probed by the real back end's probe.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "plataforma/plataforma.h"
#include "plataforma/simulada/estado.h"

#ifdef _WIN32
#include "plataforma/windows_comun/red_windows.h"
namespace red_real = red_windows;
#else
#include "plataforma/posix/red_posix.h"
namespace red_real = red_posix;
#endif

namespace plataforma {

namespace fs = std::filesystem;
using simulada::interno::estado;
using Cerrojo = std::lock_guard<std::mutex>;

namespace {

// Paths are UTF-8 text; a char8_t string makes std::filesystem take them as such everywhere.
fs::path ruta_de(const std::string& ruta) {
    return fs::path(std::u8string(ruta.begin(), ruta.end()));
}

}  // namespace

std::optional<std::string> codigo_locale() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.locale;
}

bool sesion_wayland() { return variable_entorno("WAYLAND_DISPLAY").has_value(); }

std::optional<std::string> carpeta_datos_aplicacion() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.datos_aplicacion;
}

std::optional<std::string> carpeta_registros() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.carpeta_registros;
}

std::optional<std::string> variable_entorno(const std::string& nombre) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const auto it = e.entorno.find(nombre);
    if (it == e.entorno.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::optional<std::string> valor_registro_maquina(const std::string& clave) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const auto it = e.registro_maquina.find(clave);
    if (it == e.registro_maquina.end()) return std::nullopt;
    return it->second;
}

std::string ruta_ejecutable() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.ruta_ejecutable;
}

bool existe_ruta(const std::string& ruta) {
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (e.archivos.count(ruta)) return true;
    }
    std::error_code error;
    return !ruta.empty() && fs::exists(ruta_de(ruta), error);
}

bool crear_carpetas(const std::string& ruta) {
    std::error_code error;
    fs::path carpeta = ruta_de(ruta);
    fs::create_directories(carpeta, error);
    return fs::is_directory(carpeta, error);
}

std::vector<std::string> archivos_en(const std::string& carpeta) {
    std::vector<std::string> nombres;
    std::error_code error;
    for (fs::directory_iterator it(ruta_de(carpeta), error), fin; !error && it != fin;
         it.increment(error)) {
        if (it->is_regular_file(error)) {
            const std::u8string nombre = it->path().filename().u8string();
            nombres.emplace_back(nombre.begin(), nombre.end());
        }
    }
    return nombres;
}

bool borrar_archivo(const std::string& ruta) {
    std::error_code error;
    return fs::remove(ruta_de(ruta), error);
}

namespace {

// The checks a real replace makes before writing: a folder that is there, an existing file
// that is a file the user may write (by its mode bits, so that it holds under root too).
void comprobar_destino(const fs::path& destino, const std::string& ruta) {
    std::error_code error;
    if (!fs::is_directory(destino.parent_path().empty() ? fs::path(".") : destino.parent_path(),
                          error)) {
        throw ErrorPlataforma("la carpeta de " + ruta + " no existe");
    }
    fs::file_status s = fs::status(destino, error);
    if (!fs::exists(s)) return;
    if (!fs::is_regular_file(s)) throw ErrorPlataforma(ruta + " no es un archivo");
    if ((s.permissions() & fs::perms::owner_write) == fs::perms::none) {
        throw ErrorPlataforma(ruta + " es de solo lectura");
    }
}

}  // namespace

void reemplazar_archivo_atomico(const std::string& ruta, const std::string& bytes) {
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (e.escritura_falla) throw ErrorPlataforma("no se pudo escribir " + ruta);
    }
    fs::path destino = ruta_de(ruta);
    comprobar_destino(destino, ruta);
    std::error_code error;
    fs::file_status anterior = fs::status(destino, error);
    static std::atomic<unsigned> contador{0};
    fs::path temporal = destino;
    temporal += ".tmp" + std::to_string(++contador);
    {
        std::ofstream f(temporal, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        f.close();
        if (!f) {
            fs::remove(temporal, error);
            throw ErrorPlataforma("no se pudo escribir " + ruta);
        }
    }
    fs::permissions(temporal,
                    fs::exists(anterior) ? anterior.permissions()
                                         : fs::perms::owner_read | fs::perms::owner_write,
                    error);
    fs::rename(temporal, destino, error);
    if (error) {
        fs::remove(temporal, error);
        throw ErrorPlataforma("no se pudo reemplazar " + ruta);
    }
}

bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo) {
    auto& e = estado();
    {
        Cerrojo c(e.cerrojo);
        if (!e.puertos_reales) {
            auto it = e.puertos.find({host, puerto});
            if (it != e.puertos.end() && e.reloj >= it->second) return true;
            if (tiempo_maximo.count() > 0) e.reloj += tiempo_maximo;
            return false;
        }
    }
    return red_real::probar_puerto(host, puerto, tiempo_maximo);
}

Reloj::time_point ahora() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return Reloj::time_point(std::chrono::duration_cast<Reloj::duration>(e.reloj));
}

void dormir(std::chrono::milliseconds tiempo) {
    std::function<void(std::chrono::milliseconds)> gancho;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (tiempo.count() > 0) e.reloj += tiempo;
        gancho = e.al_dormir;
    }
    if (gancho) gancho(tiempo);
}

namespace {

// The line into registrar_en's file, as the real back ends write it; called under the lock.
void al_archivo_registro(const simulada::interno::Estado& e, const std::string& linea) {
    if (e.archivo_registro.empty()) return;
    std::ofstream archivo(ruta_de(e.archivo_registro), std::ios::binary | std::ios::app);
    archivo << linea << '\n';
}

}  // namespace

void escribir_linea(const std::string& linea) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.registro.push_back({false, linea});
    al_archivo_registro(e, linea);
}

void escribir_error(const std::string& linea) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.registro.push_back({true, linea});
    al_archivo_registro(e, linea);
}

bool registrar_en(const std::string& ruta) {
    std::error_code error;
    if (ruta.empty() || fs::exists(ruta_de(ruta), error)) return false;
    {
        std::ofstream nuevo(ruta_de(ruta), std::ios::binary);
        if (!nuevo) return false;
    }
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.archivo_registro = ruta;
    return true;
}

void terminar_proceso(int estado_salida) { throw simulada::FinDeProceso{estado_salida}; }

}  // namespace plataforma

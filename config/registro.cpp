#include "config/registro.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace registro {

namespace {

constexpr const char* PREFIJO = "tamborel-";
constexpr const char* SUFIJO = ".log";

bool es_registro(const std::string& nombre) {
    const std::string prefijo = PREFIJO;
    const std::string sufijo = SUFIJO;
    return nombre.size() > prefijo.size() + sufijo.size() &&
           nombre.compare(0, prefijo.size(), prefijo) == 0 &&
           nombre.compare(nombre.size() - sufijo.size(), sufijo.size(), sufijo) == 0;
}

std::mutex cerrojo;
std::optional<std::string> actual;

}  // namespace

std::string nombre_archivo(std::chrono::system_clock::time_point inicio, std::int64_t pid) {
    using namespace std::chrono;
    const auto dia = floor<days>(inicio);
    const year_month_day fecha{dia};
    const hh_mm_ss hora{floor<seconds>(inicio - dia)};
    char texto[32];
    std::snprintf(texto, sizeof texto, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(fecha.year()),
                  static_cast<unsigned>(fecha.month()), static_cast<unsigned>(fecha.day()),
                  static_cast<int>(hora.hours().count()), static_cast<int>(hora.minutes().count()),
                  static_cast<int>(hora.seconds().count()));
    return std::string(PREFIJO) + texto + "-" + std::to_string(pid) + SUFIJO;
}

std::vector<std::string> sobrantes(std::vector<std::string> nombres) {
    nombres.erase(std::remove_if(nombres.begin(), nombres.end(),
                                 [](const std::string& n) { return !es_registro(n); }),
                  nombres.end());
    std::sort(nombres.begin(), nombres.end());
    const std::size_t quedan = CONSERVADOS - 1;  // the new one makes CONSERVADOS
    if (nombres.size() <= quedan) return {};
    nombres.resize(nombres.size() - quedan);
    return nombres;
}

std::optional<std::string> iniciar() {
    const auto carpeta = plataforma::carpeta_registros();
    if (!carpeta || !plataforma::crear_carpetas(*carpeta)) return std::nullopt;
    for (const auto& viejo : sobrantes(plataforma::archivos_en(*carpeta))) {
        plataforma::borrar_archivo(*carpeta + hechos::SEPARADOR + viejo);
    }
    const std::string ruta = *carpeta + hechos::SEPARADOR +
                             nombre_archivo(std::chrono::system_clock::now(),
                                            plataforma::proceso_propio());
    if (!plataforma::registrar_en(ruta)) return std::nullopt;
    std::lock_guard<std::mutex> c(cerrojo);
    actual = ruta;
    return ruta;
}

std::optional<std::string> ruta_actual() {
    std::lock_guard<std::mutex> c(cerrojo);
    return actual;
}

}  // namespace registro

#include "obs/registro_obs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace registro_obs {

namespace fs = std::filesystem;

namespace {

// OBS's own wording (window-basic-main.cpp), the same in every language.
constexpr std::string_view PARADA = "Recording stopped because of ";
constexpr std::string_view CARPETA = "bad output path";
constexpr std::string_view DISCO = "low disk space";
// A log never read beyond this from the mark: a run's log grows by a few lines a second.
constexpr std::uintmax_t LECTURA_MAXIMA = 1024 * 1024;

fs::path utf8(const std::string& ruta) { return fs::path(std::u8string(ruta.begin(), ruta.end())); }

std::optional<fs::path> carpeta_registros() {
    const auto datos = plataforma::carpeta_datos_aplicacion();
    if (!datos) return std::nullopt;
    return utf8(*datos) / utf8(hechos::CARPETA_OBS) / "logs";
}

// The most recently written file of the folder.
std::optional<fs::path> mas_reciente(const fs::path& carpeta) {
    std::error_code ec;
    std::optional<fs::path> elegido;
    fs::file_time_type cuando{};
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto t = it->last_write_time(ec);
        if (ec) continue;
        if (!elegido || t > cuando) {
            elegido = it->path();
            cuando = t;
        }
    }
    return elegido;
}

std::string texto_utf8(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace

std::optional<Marca> marcar() {
    const auto carpeta = carpeta_registros();
    if (!carpeta) return std::nullopt;
    const auto archivo = mas_reciente(*carpeta);
    if (!archivo) return std::nullopt;
    std::error_code ec;
    const auto tamano = fs::file_size(*archivo, ec);
    if (ec) return std::nullopt;
    return Marca{texto_utf8(*archivo), tamano};
}

std::optional<Motivo> motivo_en(const std::string& texto) {
    std::istringstream lineas(texto);
    for (std::string linea; std::getline(lineas, linea);) {
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        const auto donde = linea.find(PARADA);
        if (donde == std::string::npos) continue;
        // OBS's words, without the time stamp before them.
        Motivo m;
        m.linea = linea.substr(donde);
        const std::string_view causa = std::string_view(m.linea).substr(PARADA.size());
        if (causa.substr(0, CARPETA.size()) == CARPETA) {
            m.causa = Causa::carpeta;
        } else if (causa.substr(0, DISCO.size()) == DISCO) {
            m.causa = Causa::disco;
        }
        return m;
    }
    return std::nullopt;
}

namespace {

// The newest log's text after `marca` (all of it without one, or in another file); nothing
// when there is no log to read.
std::optional<std::string> texto_desde(const std::optional<Marca>& marca) {
    std::optional<Marca> actual = marcar();
    if (!actual) return std::nullopt;
    // A new run of OBS writes a new log: then the whole of it is after the mark.
    const std::uintmax_t desde =
        marca && marca->archivo == actual->archivo && marca->tamano <= actual->tamano
            ? marca->tamano
            : 0;
    std::ifstream archivo(utf8(actual->archivo), std::ios::binary);
    if (!archivo) return std::nullopt;
    archivo.seekg(static_cast<std::streamoff>(desde));
    const std::uintmax_t largo = std::min(actual->tamano - desde, LECTURA_MAXIMA);
    std::string texto(static_cast<std::size_t>(largo), '\0');
    archivo.read(texto.data(), static_cast<std::streamsize>(largo));
    texto.resize(static_cast<std::size_t>(archivo.gcount()));
    return texto;
}

bool contiene_sin_mayusculas(std::string texto, std::string_view buscado) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto.find(buscado) != std::string::npos;
}

}  // namespace

std::optional<Motivo> motivo_desde(const std::optional<Marca>& marca) {
    const auto texto = texto_desde(marca);
    if (!texto) return std::nullopt;
    return motivo_en(*texto);
}

std::optional<Servidor> servidor_en(const std::string& texto) {
    // The system's words for EADDRINUSE (asio's, on every system) in the server's failed
    // listen; OBS's own for its Safe Mode, in whatever case a version writes it.
    if (texto.find("Address already in use") != std::string::npos ||
        texto.find("Only one usage of each socket address") != std::string::npos) {
        return Servidor::puerto_ocupado;
    }
    std::istringstream lineas(texto);
    for (std::string linea; std::getline(lineas, linea);) {
        if (contiene_sin_mayusculas(linea, "safe mode") &&
            !contiene_sin_mayusculas(linea, "disable")) {
            return Servidor::modo_seguro;
        }
    }
    return std::nullopt;
}

std::optional<Servidor> servidor_en_registro() {
    const auto texto = texto_desde(std::nullopt);
    if (!texto) return std::nullopt;
    return servidor_en(*texto);
}

}  // namespace registro_obs

// What the OBS lifecycle tests share: a throw-away application-data folder on the simulated
// desktop, the files OBS and the program keep in it, and line comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/idioma.h"
#include "plataforma/simulada/simulada.h"

namespace prueba_ciclo {

namespace fs = std::filesystem;

inline const std::string CLAVE = "clave-de-prueba";

class CarpetaTemporal {
  public:
    CarpetaTemporal() {
        std::string plantilla = (fs::temp_directory_path() / "tamborel_ciclo_XXXXXX").string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
        ruta_ = plantilla;
    }
    ~CarpetaTemporal() {
        std::error_code ignorado;
        fs::remove_all(ruta_, ignorado);
    }
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    const std::string& ruta() const { return ruta_; }

  private:
    std::string ruta_;
};

inline void escribir(const fs::path& ruta, const std::string& bytes) {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta, std::ios::binary) << bytes;
}

inline std::optional<std::string> leer(const fs::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    if (!archivo) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
}

// A fresh simulated desktop whose application-data folder is a real folder of the test's.
class EntornoCiclo : public testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        simulada::datos_aplicacion(carpeta.ruta());
        // As in the program, the settings unit is loaded first; its line is not ours.
        idioma::descargar_unidad();
        idioma::cargar_unidad();
        simulada::limpiar_registro();
    }

    fs::path ruta_config_json() const {
        return fs::path(carpeta.ruta()) / "obs-studio" / "plugin_config" / "obs-websocket" /
               "config.json";
    }
    fs::path ruta_global_ini() const {
        return fs::path(carpeta.ruta()) / "obs-studio" / "global.ini";
    }
    fs::path ruta_ajustes() const {
        return fs::path(carpeta.ruta()) / "TamborelCore" / "configuracion_tamborel.json";
    }
    void guardar_ajustes(const std::string& texto) const { escribir(ruta_ajustes(), texto); }
    void guardar_clave(const std::string& clave) const {
        guardar_ajustes("{\"idioma_sistema\": \"es\", \"contraseña_tamborel\": \"" + clave + "\"}");
    }

    CarpetaTemporal carpeta;
};

inline std::string mostrar(const std::vector<std::string>& lineas) {
    std::string texto;
    for (const auto& l : lineas) texto += "  [" + l + "]\n";
    return texto;
}

// An expected line ending in '*' matches every line that begins with the text before it:
// the rest is a failure's own description.
inline bool coinciden(const std::vector<std::string>& reales,
                      const std::vector<std::string>& esperadas) {
    if (reales.size() != esperadas.size()) return false;
    for (std::size_t i = 0; i < reales.size(); ++i) {
        const auto& e = esperadas[i];
        bool igual = !e.empty() && e.back() == '*'
                         ? reales[i].compare(0, e.size() - 1, e, 0, e.size() - 1) == 0
                         : reales[i] == e;
        if (!igual) return false;
    }
    return true;
}

#define EXPECT_LINEAS(reales, ...)                                  \
    do {                                                            \
        const std::vector<std::string> esperadas_ = __VA_ARGS__;    \
        const std::vector<std::string> reales_ = (reales);          \
        EXPECT_TRUE(::prueba_ciclo::coinciden(reales_, esperadas_)) \
            << "written:\n"                                         \
            << ::prueba_ciclo::mostrar(reales_) << "expected:\n"    \
            << ::prueba_ciclo::mostrar(esperadas_);                 \
    } while (0)

}  // namespace prueba_ciclo

// What the scanner's tests share: a settings file with the password in a throw-away folder,
// a fake OBS on loopback that holds the dedicated scene, and line comparison where the tail
// of a line is the client's own wording.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/idioma.h"
#include "obs/cliente_websocket.h"
#include "obs/hechos_obs.h"
#include "pip/conversor_pip.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/servidor_falso.h"

namespace prueba_pip {

using obs::json;

inline const std::string CLAVE = "clave-de-prueba";

// An expected line ending in '*' matches every line that begins with the text before it.
inline bool coincide(const std::string& real, const std::string& esperada) {
    if (!esperada.empty() && esperada.back() == '*') {
        return real.compare(0, esperada.size() - 1, esperada, 0, esperada.size() - 1) == 0;
    }
    return real == esperada;
}

inline void comparar_lineas(const std::vector<std::string>& reales,
                            const std::vector<std::string>& esperadas) {
    bool iguales = reales.size() == esperadas.size();
    for (std::size_t i = 0; iguales && i < reales.size(); ++i) {
        iguales = coincide(reales[i], esperadas[i]);
    }
    if (iguales) return;
    std::string texto = "lines written:\n";
    for (const auto& l : reales) texto += "  [" + l + "]\n";
    texto += "lines expected:\n";
    for (const auto& l : esperadas) texto += "  [" + l + "]\n";
    ADD_FAILURE() << texto;
}

// A folder of the test's own, removed at the end.
class CarpetaTemporal {
  public:
    CarpetaTemporal() {
        std::string plantilla =
            (std::filesystem::temp_directory_path() / "tamborel_pip_XXXXXX").string();
        if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
        ruta_ = plantilla;
    }
    ~CarpetaTemporal() {
        std::error_code ignorado;
        std::filesystem::remove_all(ruta_, ignorado);
    }
    const std::string& ruta() const { return ruta_; }

  private:
    std::string ruta_;
};

// The settings file of the simulated application-data folder, written as given.
inline void escribir_configuracion(const std::string& carpeta_datos, const std::string& texto) {
    const auto carpeta = std::filesystem::path(carpeta_datos) / "TamborelCore";
    std::filesystem::create_directories(carpeta);
    std::ofstream(carpeta / "configuracion_tamborel.json", std::ios::binary) << texto;
}

inline std::string configuracion_con_clave(const std::string& clave) {
    return "{\"idioma_sistema\": \"es\", \"contraseña_tamborel\": \"" + clave + "\"}";
}

inline prueba::ObsSimulado::Item item(const std::string& escena, const std::string& fuente,
                                      int id) {
    prueba::ObsSimulado::Item i;
    i.escena = escena;
    i.fuente = fuente;
    i.id = id;
    return i;
}

// A fresh simulated desktop and a fresh (unloaded) scanner, a fake OBS with the scene and one
// capture item (id 7), and the settings file holding the server's password.
class EntornoPip : public testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        simulada::datos_aplicacion(carpeta.ruta());
        escribir_configuracion(carpeta.ruta(), configuracion_con_clave(CLAVE));
        // As in the program, the settings unit is loaded first (the scanner reads the stored
        // password through it); its line is not ours.
        idioma::descargar_unidad();
        idioma::cargar_unidad();
        simulada::limpiar_registro();
        obs_falso->escenas = {std::string(hechos_obs::SCENE_NAME)};
        obs_falso->items = {
            item(std::string(hechos_obs::SCENE_NAME), std::string(hechos_obs::SOURCE_NAME), 7)};
        prueba::servir(servidor, obs_falso, cerrojo_obs);
        obs::apuntar_a({"127.0.0.1", servidor.puerto()});
    }
    void TearDown() override { obs::apuntar_a({"localhost", 4455}); }

    std::vector<std::string> tipos_recibidos() const {
        std::vector<std::string> r;
        for (const auto& p : servidor.peticiones()) r.push_back(p.tipo);
        return r;
    }

    CarpetaTemporal carpeta;
    prueba::ServidorFalso servidor;
    std::shared_ptr<prueba::ObsSimulado> obs_falso = std::make_shared<prueba::ObsSimulado>();
    std::shared_ptr<std::mutex> cerrojo_obs = std::make_shared<std::mutex>();
    // After the server, so that its client goes first.
    conversor_pip::EscanerPip escaner;
};

}  // namespace prueba_pip

// A fresh simulated desktop with a real temporary application-data folder, and the language
// unit not yet loaded: each test starts as a run of the program does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/idioma.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"

namespace prueba {

namespace fs = std::filesystem;

class EntornoConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        idioma::descargar_unidad();
        simulada::datos_aplicacion(datos.ruta());
    }
    void TearDown() override { idioma::descargar_unidad(); }

    fs::path archivo() const { return ruta_ajustes(datos); }
    fs::path carpeta() const { return archivo().parent_path(); }

    void escribir(const std::string& bytes) const { escribir_ajustes(datos, bytes); }
    static std::string leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    CarpetaTemporal datos{"tamborel_config"};
};

}  // namespace prueba

// A fresh simulated desktop with a real temporary application-data folder, and the language
// unit not yet loaded: each test starts as a run of the program does.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/idioma.h"
#include "plataforma/simulada/simulada.h"

namespace prueba {

namespace fs = std::filesystem;

class EntornoConfig : public ::testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        idioma::descargar_unidad();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        datos = fs::temp_directory_path() /
                ("tamborel_config_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(datos);
        fs::create_directories(datos);
        simulada::datos_aplicacion(datos.string());
    }
    void TearDown() override {
        idioma::descargar_unidad();
        std::error_code e;
        fs::permissions(datos, fs::perms::owner_all, e);
        fs::remove_all(datos, e);
    }

    fs::path carpeta() const { return datos / "TamborelCore"; }
    fs::path archivo() const { return carpeta() / "configuracion_tamborel.json"; }

    void escribir(const std::string& bytes) const {
        fs::create_directories(carpeta());
        std::ofstream(archivo(), std::ios::binary) << bytes;
    }
    static std::string leer(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    fs::path datos;
};

}  // namespace prueba

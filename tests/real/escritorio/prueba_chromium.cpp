// A real Chromium Picture-in-Picture window, opened by a real click, as the window functions
// see it: its title, no WM_CLASS, and an owner that names Chromium's executable.
#include <filesystem>
#include <optional>

#include "tests/comun/carpeta_temporal.h"
#include "tests/comun/descripcion_por_llamadas.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

namespace fs = std::filesystem;
using apoyo::esperar_que;
using plataforma::Ventana;

class Chromium : public ::testing::Test {
  protected:
    void SetUp() override {
        SALTAR_SIN_PANTALLA();
        if (!chromium_pip::disponible()) GTEST_SKIP() << "sin chromium o xdotool";
        chromium_.emplace(carpeta_, "pip-prueba");
    }
    void TearDown() override { chromium_.reset(); }
    prueba::CarpetaTemporal carpeta_{"tamborel-chromium"};
    std::optional<chromium_pip::Chromium> chromium_;
};

TEST_F(Chromium, LaVentanaPipNoTieneClaseYSuDuenoEsChromium) {
    const std::optional<Ventana> pagina = chromium_->esperar_pagina();
    ASSERT_TRUE(pagina) << "chromium no abrió la página";
    const std::optional<Ventana> pip = chromium_->abrir_pip(*pagina);
    ASSERT_TRUE(pip) << "no apareció la ventana PiP";

    EXPECT_EQ(plataforma::clase_ventana(*pip), "");
    EXPECT_EQ(plataforma::clase_ventana(*pagina), "Chromium");
    EXPECT_EQ(plataforma::nombre_ejecutable(plataforma::pid_de_ventana(*pip)), "chromium");
    EXPECT_TRUE(plataforma::es_visible(*pip));
    EXPECT_FALSE(plataforma::esta_minimizada(*pip));
    EXPECT_FALSE(plataforma::tiene_dueno(*pip));
    const auto r = plataforma::rectangulo_ventana(*pip);
    EXPECT_GT(r.ancho(), 0);
    EXPECT_LT(r.ancho(), 1920);
    EXPECT_LT(r.alto(), 1080);
    // What tells the PiP window from the browser's main window: it stays above the others.
    EXPECT_TRUE(plataforma::siempre_encima(*pip));
    EXPECT_FALSE(plataforma::siempre_encima(*pagina));
    const prueba::Lecturas l = prueba::leer_quietas({*pagina, *pip});
    ASSERT_TRUE(l.quietas) << "las ventanas de chromium no se quedaron quietas";
    EXPECT_EQ(prueba::texto(l.de_una_vez), prueba::texto(l.por_llamadas));
    EXPECT_TRUE(l.de_una_vez[1].encima);
    EXPECT_FALSE(l.de_una_vez[0].encima);

    // The scanner's resize and the closing sweep's request, on the real PiP window.
    EXPECT_TRUE(plataforma::mover_ventana(*pip, 240, 40, 1440, 810));
    const auto movida = plataforma::rectangulo_ventana(*pip);
    EXPECT_LT(movida.ancho(), 1920);
    EXPECT_LT(movida.alto(), 1080);
    ASSERT_TRUE(plataforma::cerrar_ventana(*pip));
    EXPECT_TRUE(esperar_que([&] { return !plataforma::es_ventana(*pip); }));
}

}  // namespace

// OBS's own boxes, told from its other windows and from everyone else's: brought in front of
// the PiP window while the program runs, closed at its end so that OBS closes by its window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "obs/cajas_obs.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ventana_pip.h"

namespace {

using plataforma::Ventana;
using simulada::DatosVentana;

class CajasObs : public testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        DatosVentana principal{.pid = 5100,
                               .ejecutable = hechos::PROCESO_OBS,
                               .titulo = "OBS 29.0.2 - Perfil: Sin título",
                               .rect = {0, 0, 1280, 720}};
        obs_ = simulada::agregar_ventana(principal);
        DatosVentana caja = principal;
        caja.titulo = "Bad File Path";
        caja.con_dueno = true;
        caja.minimizable = false;
        caja.rect = {500, 400, 900, 560};
        caja_ = simulada::agregar_ventana(caja);
        // Not boxes: OBS's box already minimised away, another program's box, our own, a PiP.
        DatosVentana oculta = caja;
        oculta.visible = false;
        simulada::agregar_ventana(oculta);
        DatosVentana ajena = caja;
        ajena.pid = 5200;
        ajena.ejecutable = "editor.exe";
        simulada::agregar_ventana(ajena);
        DatosVentana propia = caja;
        propia.pid = 40000;
        simulada::agregar_ventana(propia);
        simulada::agregar_ventana(prueba::ventana_pip(301));
    }
    Ventana obs_ = 0;
    Ventana caja_ = 0;
};

TEST_F(CajasObs, SoloLaCajaDeObs) {
    EXPECT_EQ(cajas_obs::cajas_abiertas(), std::vector<Ventana>{caja_});
}

TEST_F(CajasObs, AlFrenteMientrasCorre) {
    cajas_obs::mostrar_cajas();
    EXPECT_EQ(simulada::elevadas(), std::vector<Ventana>{caja_});
    EXPECT_EQ(simulada::al_frente(), std::vector<Ventana>{caja_});
    EXPECT_EQ(simulada::cierres(), std::vector<Ventana>{});
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{" Caja de OBS al frente: Bad File Path"});
}

TEST_F(CajasObs, CerradaAlFinalYNadaMas) {
    cajas_obs::cerrar_cajas();
    EXPECT_EQ(simulada::cierres(), std::vector<Ventana>{caja_});
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{" Caja de OBS cerrada: Bad File Path"});
    EXPECT_TRUE(plataforma::es_ventana(obs_));
}

}  // namespace

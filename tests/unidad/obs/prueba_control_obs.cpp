// The panel's connection: the port wait on the virtual clock and the two ways it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "config/idioma.h"
#include "config/ruta_configuracion.h"
#include "obs/control_obs.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/comun/servidor_falso.h"

namespace {

using namespace std::chrono_literals;

const std::string HOST = "127.0.0.1";
using prueba::CLAVE;

int contar(const std::vector<std::string>& lineas, const std::string& linea) {
    return static_cast<int>(std::count(lineas.begin(), lineas.end(), linea));
}

class ControlObsPrueba : public ::testing::Test {
  protected:
    void SetUp() override {
        simulada::reiniciar();
        simulada::datos_aplicacion(carpeta.ruta());
        // As in the program, the settings unit is loaded first; its line is not ours.
        idioma::descargar_unidad();
        idioma::cargar_unidad();
        simulada::limpiar_registro();
    }

    void escribir_configuracion(const std::string& texto) {
        prueba::escribir_ajustes(carpeta, texto);
    }

    prueba::CarpetaTemporal carpeta{"control_obs"};
};

TEST_F(ControlObsPrueba, PuertoAbiertoConectaAlPrimerIntento) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    ASSERT_TRUE(control.ws);
    EXPECT_TRUE(control.ws->abierto());
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"WebSocket de OBS disponible"});
    EXPECT_EQ(simulada::tiempo(), 0ms);  // no pause before the first try
    EXPECT_EQ(servidor.identificaciones().size(), 1u);
}

TEST_F(ControlObsPrueba, PuertoQueAbreTarde) {
    // Tries at 0, 1.5 and 3 s: each refused try takes its 1 s, then a 0.5 s pause.
    prueba::ServidorFalso servidor;
    simulada::puerto_responde(HOST, servidor.puerto(), 3000ms);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    ASSERT_TRUE(control.ws);
    EXPECT_EQ(simulada::tiempo(), 3000ms);
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"WebSocket de OBS disponible"});
}

TEST_F(ControlObsPrueba, PuertoQueNuncaAbreFallaConErrorDeEjecucion) {
    simulada::puerto_cerrado(HOST, 4455);
    try {
        ControlOBS control(HOST, 4455, CLAVE);
        FAIL() << "se esperaba un fallo";
    } catch (const obs::ErrorCliente&) {
        FAIL() << "el puerto cerrado no es un error del cliente";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No se pudo conectar con OBS WebSocket");
    }
    // Last try starts at 9 s (< 10 s), ends at 10 s, pauses to 10.5 s.
    EXPECT_EQ(simulada::tiempo(), 10500ms);
    EXPECT_EQ(simulada::salida(),
              std::vector<std::string>{"WebSocket de OBS no respondió a tiempo"});
}

TEST_F(ControlObsPrueba, TiempoNuloONegativoNoIntenta) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    for (const double tiempo : {0.0, -1.0}) {
        simulada::limpiar_registro();
        EXPECT_THROW(ControlOBS(HOST, servidor.puerto(), CLAVE, tiempo), std::runtime_error);
        EXPECT_EQ(simulada::salida(),
                  std::vector<std::string>{"WebSocket de OBS no respondió a tiempo"});
    }
    EXPECT_EQ(simulada::tiempo(), 0ms);
    EXPECT_TRUE(servidor.identificaciones().empty());
}

TEST_F(ControlObsPrueba, IdentificacionRechazadaPasaElErrorDelCliente) {
    prueba::ServidorFalso servidor;  // expects CLAVE
    simulada::puertos_reales(true);
    try {
        ControlOBS control(HOST, servidor.puerto(), std::string("otra"));
        FAIL() << "se esperaba ErrorCliente";
    } catch (const obs::ErrorCliente& e) {
        EXPECT_EQ(e.codigo(), 4009);
    }
}

TEST_F(ControlObsPrueba, SinPasswordTomaLaDeLaConfiguracion) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    prueba::escribir_ajustes(carpeta, prueba::ajustes_con_clave(CLAVE));
    ControlOBS control(HOST, servidor.puerto());
    EXPECT_TRUE(control.ws);
}

TEST_F(ControlObsPrueba, ConfiguracionIlegibleNoMuestraSuTexto) {
    // A broken file right after the password: the line names kind and position only, and the
    // empty password then fails the identification as the client's own error.
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    prueba::escribir_ajustes(carpeta, R"({"contraseña_tamborel": ")" + CLAVE + "\" x}");
    EXPECT_THROW(ControlOBS(HOST, servidor.puerto()), obs::ErrorCliente);
    const auto salida = simulada::salida();
    ASSERT_FALSE(salida.empty());
    EXPECT_EQ(salida[0].rfind("Error al cargar configuración: ", 0), 0u) << salida[0];
    for (const auto& l : simulada::registro()) {
        EXPECT_EQ(l.texto.find(CLAVE), std::string::npos) << l.texto;
        EXPECT_EQ(l.texto.find(" x}"), std::string::npos) << l.texto;
    }
}

TEST_F(ControlObsPrueba, ConfiguracionAusenteUsaPasswordVacia) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    EXPECT_THROW(ControlOBS(HOST, servidor.puerto()), obs::ErrorCliente);
    const auto salida = simulada::salida();
    ASSERT_EQ(salida.size(), 2u);
    EXPECT_EQ(salida[0], "Error al cargar configuración: no existe " +
                             ruta_configuracion::obtener_ruta_configuracion());
    EXPECT_EQ(contar(salida, "WebSocket de OBS disponible"), 1);
    ASSERT_EQ(servidor.identificaciones().size(), 1u);
}

}  // namespace

// The panel's connection: the port wait on the virtual clock, the two ways it fails, and the
// client rebuilt on its next use once its connection was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "config/ruta_configuracion.h"
#include "obs/control_obs.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/escritorio_simulado.h"
#include "tests/comun/servidor_falso.h"

namespace {

using namespace std::chrono_literals;
using control_obs::ControlOBS;

const std::string HOST = "127.0.0.1";
using prueba::CLAVE;

int contar(const std::vector<std::string>& lineas, const std::string& linea) {
    return static_cast<int>(std::count(lineas.begin(), lineas.end(), linea));
}

class ControlObsPrueba : public prueba::EscritorioSimulado {
  protected:
    ControlObsPrueba() : EscritorioSimulado("control_obs") {}
};

TEST_F(ControlObsPrueba, PuertoAbiertoConectaAlPrimerIntento) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    EXPECT_TRUE(control.abierta());
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"WebSocket de OBS disponible"});
    EXPECT_EQ(simulada::tiempo(), 0ms);  // no pause before the first try
    EXPECT_EQ(servidor.identificaciones().size(), 1u);
}

TEST_F(ControlObsPrueba, PuertoQueAbreTarde) {
    // Tries at 0, 1.5 and 3 s: each refused try takes its 1 s, then a 0.5 s pause.
    prueba::ServidorFalso servidor;
    simulada::puerto_responde(HOST, servidor.puerto(), 3000ms);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    EXPECT_TRUE(control.abierta());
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
    for (const std::chrono::milliseconds tiempo : {0ms, -1000ms}) {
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
    EXPECT_TRUE(control.abierta());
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

// ---- The connection's own thread: what OBS says comes as it comes, a lost connection is
// rebuilt without anyone asking ---------------------------------------------------------------

using Reloj = std::chrono::steady_clock;

// What the connection's thread handed over, as an owner would keep it.
struct Oido {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> eventos;
    std::vector<obs::Perdida> perdidas;
    int vueltas = 0;

    control_obs::Oyente oyente() {
        return {.evento =
                    [this](const obs::Evento& e) {
                        std::lock_guard<std::mutex> g(m);
                        eventos.push_back(e.tipo);
                        cv.notify_all();
                    },
                .perdida =
                    [this](const obs::Perdida& p) {
                        std::lock_guard<std::mutex> g(m);
                        perdidas.push_back(p);
                        cv.notify_all();
                    },
                .vuelta =
                    [this] {
                        std::lock_guard<std::mutex> g(m);
                        ++vueltas;
                        cv.notify_all();
                    }};
    }
    // A guard against a hang, not a timing.
    template <class P>
    bool esperar(P p) {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, 10s, p);
    }
};

// OBS's own button (or another client) changes its output: the event reaches the owner with
// no request of its own, within the connection's wait.
TEST_F(ControlObsPrueba, EventosSinPeticionLleganSolos) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    Oido oido;
    ControlOBS control(HOST, servidor.puerto(), CLAVE, 10s, oido.oyente());
    const auto antes = Reloj::now();
    servidor.empujar(prueba::cambio_grabacion("STARTED", "/tmp/a.mkv"));
    ASSERT_TRUE(oido.esperar([&] { return oido.eventos.size() == 1; }));
    EXPECT_LT(Reloj::now() - antes, 5s);
    servidor.empujar({.tipo = "RecordFileChanged", .datos = {{"newOutputPath", "/tmp/b.mkv"}}});
    // Only the subscribed intent comes: the Outputs one.
    servidor.empujar({.tipo = "InputCreated", .intencion = 1u << 3});
    servidor.empujar(prueba::cambio_grabacion("PAUSED", ""));
    ASSERT_TRUE(oido.esperar([&] { return oido.eventos.size() == 3; }));
    EXPECT_EQ(oido.eventos, (std::vector<std::string>{"RecordStateChanged", "RecordFileChanged",
                                                      "RecordStateChanged"}));
    EXPECT_TRUE(servidor.peticiones().empty());
}

// The connection drops: the owner hears it once, with its reason, and the connection is back
// on its own, identified anew; the next request works.
TEST_F(ControlObsPrueba, ConexionCortadaSeRehaceSola) {
    prueba::ServidorFalso servidor;
    simulada::puertos_reales(true);
    Oido oido;
    ControlOBS control(HOST, servidor.puerto(), CLAVE, 10s, oido.oyente());
    EXPECT_EQ(control.peticion("GetVersion"), obs::json::object());
    simulada::limpiar_registro();
    servidor.cortar_conexiones();
    ASSERT_TRUE(oido.esperar([&] { return oido.vueltas == 1; }));
    ASSERT_EQ(oido.perdidas.size(), 1u);
    EXPECT_FALSE(oido.perdidas[0].motivo.empty());
    EXPECT_EQ(control.peticion("GetVersion"), obs::json::object());
    EXPECT_TRUE(control.abierta());
    EXPECT_EQ(control.conexiones(), 2);
    EXPECT_EQ(servidor.identificaciones().size(), 2u);
    EXPECT_TRUE(simulada::salida().empty());  // no port wait, no line of its own
}

// OBS closes the connection with a code (its session invalidated): the loss says the code.
TEST_F(ControlObsPrueba, LaPerdidaDiceElCodigoDeCierre) {
    prueba::ServidorFalso servidor;
    servidor.al_recibir(
        [](const std::string&, const obs::json&) { return prueba::Respuesta{.cerrar_con = 4011}; });
    simulada::puertos_reales(true);
    Oido oido;
    ControlOBS control(HOST, servidor.puerto(), CLAVE, 10s, oido.oyente());
    EXPECT_THROW(control.peticion("GetVersion"), obs::ErrorPeticion);
    ASSERT_TRUE(oido.esperar([&] { return !oido.perdidas.empty(); }));
    EXPECT_EQ(oido.perdidas[0].codigo, 4011);
    EXPECT_NE(oido.perdidas[0].motivo.find("4011"), std::string::npos) << oido.perdidas[0].motivo;
}

// The request that meets the lost connection fails as lost; the rebuilt one serves the next.
TEST_F(ControlObsPrueba, LaPeticionQuePierdeLaConexionFallaYLaSiguienteFunciona) {
    prueba::ServidorFalso servidor;
    servidor.al_recibir([](const std::string& tipo, const obs::json&) {
        return tipo == "StopRecord" ? prueba::Respuesta{.cortar = true} : prueba::Respuesta{};
    });
    simulada::puertos_reales(true);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    try {
        control.peticion("StopRecord");
        FAIL() << "se esperaba ErrorPeticion";
    } catch (const obs::ErrorPeticion& e) {
        EXPECT_EQ(e.tipo(), obs::ErrorPeticion::Tipo::conexion_perdida);
        EXPECT_EQ(std::string(e.what()).rfind("StopRecord: ", 0), 0u) << e.what();
    }
    EXPECT_NO_THROW(control.peticion("GetRecordStatus"));
    EXPECT_EQ(servidor.identificaciones().size(), 2u);
}

// OBS quit, then started again on its port: while it is away a request ends lost at once;
// once it is back the connection's thread finds it by itself, and the owner hears so.
TEST_F(ControlObsPrueba, ObsQueSeVaYVuelveEnSuPuerto) {
    auto servidor = std::make_unique<prueba::ServidorFalso>();
    const int puerto = servidor->puerto();
    simulada::puertos_reales(true);
    Oido oido;
    ControlOBS control(HOST, puerto, CLAVE, 10s, oido.oyente());
    servidor->cortar_conexiones();
    ASSERT_TRUE(oido.esperar([&] { return !oido.perdidas.empty() || oido.vueltas > 0; }));
    servidor.reset();
    ASSERT_TRUE(oido.esperar([&] { return !control.abierta(); }));
    for (int uso = 0; uso < 2; ++uso) {
        const auto inicio = Reloj::now();
        try {
            control.peticion("GetRecordStatus");
            FAIL() << "se esperaba ErrorPeticion";
        } catch (const obs::ErrorPeticion& e) {
            EXPECT_EQ(e.tipo(), obs::ErrorPeticion::Tipo::conexion_perdida) << e.what();
        }
        EXPECT_LT(Reloj::now() - inicio, 3s) << uso;
    }
    const int vueltas = [&] {
        std::lock_guard<std::mutex> g(oido.m);
        return oido.vueltas;
    }();
    servidor = std::make_unique<prueba::ServidorFalso>(prueba::OpcionesServidor{.puerto = puerto});
    ASSERT_TRUE(oido.esperar([&] { return oido.vueltas == vueltas + 1; }));
    EXPECT_TRUE(control.abierta());
    EXPECT_NO_THROW(control.peticion("GetRecordStatus"));
    EXPECT_EQ(servidor->identificaciones().size(), 1u);
}

// Nothing that queues a request waits for OBS: an OBS that never answers holds no caller, and
// each request ends within its own deadline (3 s by default), counted from when it was queued,
// even behind another that OBS does not answer.
TEST_F(ControlObsPrueba, EnviarNoEsperaYCadaPeticionTieneSuPlazo) {
    prueba::ServidorFalso servidor;
    servidor.al_recibir(
        [](const std::string&, const obs::json&) { return prueba::Respuesta{.silencio = true}; });
    simulada::puertos_reales(true);
    ControlOBS control(HOST, servidor.puerto(), CLAVE);
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::string, Reloj::time_point>> fines;
    const auto inicio = Reloj::now();
    for (const char* tipo : {"GetRecordStatus", "StopRecord"}) {
        control.enviar(tipo, obs::json::object(),
                       [&, tipo = std::string(tipo)](control_obs::Respuesta r) {
                           ASSERT_TRUE(r.error);
                           EXPECT_EQ(r.error->tipo(), obs::ErrorPeticion::Tipo::tiempo_agotado);
                           EXPECT_EQ(std::string(r.error->what()),
                                     tipo + ": sin respuesta de obs-websocket en 3000 ms");
                           std::lock_guard<std::mutex> g(m);
                           fines.push_back({tipo, Reloj::now()});
                           cv.notify_all();
                       });
    }
    EXPECT_LT(Reloj::now() - inicio, 500ms);  // queued, not waited for
    std::unique_lock<std::mutex> l(m);
    ASSERT_TRUE(cv.wait_for(l, 20s, [&] { return fines.size() == 2; }));
    for (const auto& [tipo, fin] : fines) {
        EXPECT_GE(fin - inicio, 2900ms) << tipo;
        EXPECT_LT(fin - inicio, 4500ms) << tipo;  // not 3 s after the one before it
    }
}

// A rebuild that meets a server which accepts but never completes the upgrade ends within
// its 3 s, and the request waiting for it ends lost.
TEST_F(ControlObsPrueba, ReconexionAUnServidorMudoTerminaASuTiempo) {
    auto servidor = std::make_unique<prueba::ServidorFalso>();
    const int puerto = servidor->puerto();
    simulada::puertos_reales(true);
    Oido oido;
    ControlOBS control(HOST, puerto, CLAVE, 10s, oido.oyente());
    servidor->cortar_conexiones();
    ASSERT_TRUE(oido.esperar([&] { return !oido.perdidas.empty(); }));
    servidor.reset();
    ASSERT_TRUE(oido.esperar([&] { return !control.abierta(); }));
    servidor = std::make_unique<prueba::ServidorFalso>(
        prueba::OpcionesServidor{.puerto = puerto, .callar_handshake = true});
    const auto inicio = Reloj::now();
    EXPECT_THROW(control.peticion("GetRecordStatus"), obs::ErrorPeticion);
    EXPECT_LT(Reloj::now() - inicio, 8s);  // at most the rebuild under way and its own
}

}  // namespace

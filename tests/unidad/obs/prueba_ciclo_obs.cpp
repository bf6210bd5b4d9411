// OBS's preparation, its waits and its closing, on the simulated desktop with its virtual
// clock and a fake OBS on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/idioma.h"
#include "obs/ciclo_obs.h"
#include "obs/etapas_preparacion.h"
#include "plataforma/hechos.h"
#include "tests/comun/servidor_falso.h"
#include "tests/unidad/obs/entorno_ciclo.h"

namespace {

using namespace prueba_ciclo;
using namespace std::chrono_literals;
using ciclo_obs::Estado;
using obs::json;
using plataforma::Ventana;

const std::string ESCENA = "Escena_tamborel";
const std::string FUENTE = "Captura de ventana tamborel";
const std::string LANZADO = " OBS lanzado con configuración corregida.";
const std::string MINIMIZADO = " OBS minimizado automáticamente en cuanto apareció.";
const std::string JSON_HECHO = " WebSocket actualizado correctamente.";
const std::string INI_HECHO = " WebSocket actualizado también en global.ini de OBS.";
const std::string DISPONIBLE_1 = " WebSocket disponible en intento 1";
const std::string LISTO_1 = " OBS listo en intento 1";
const std::string CERRADO_POR_VENTANA = " OBS cerrado correctamente por ventana.";
// The process launched: the simulated desktop gives the first program it launches pid 50001.
constexpr plataforma::Pid PID_OBS = 50001;

simulada::DatosVentana ventana_de_obs() {
    return {.pid = PID_OBS,
            .ejecutable = "obs64.exe",
            .clase = "Qt663QWindowIcon",
            .titulo = "OBS 30.2.0 - Perfil: Sin título - Escenas: Sin título",
            .rect = {0, 0, 1280, 720}};
}

prueba::ObsSimulado::Item item_captura() {
    prueba::ObsSimulado::Item item;
    item.escena = ESCENA;
    item.fuente = FUENTE;
    item.id = 1;
    return item;
}

std::vector<std::string> tipos(const std::vector<prueba::PeticionRecibida>& peticiones) {
    std::vector<std::string> r;
    for (const auto& p : peticiones) r.push_back(p.tipo);
    return r;
}

// OBS installed and appearing when launched, its window closing on request; obs-websocket's
// config.json present; the settings file holding the fake server's password.
class Preparacion : public EntornoCiclo {
  protected:
    void SetUp() override {
        EntornoCiclo::SetUp();
        guardar_clave(CLAVE);
        // As OBS 30.2 and later leave them: the server's settings in config.json, and in
        // global.ini only the section's header, its keys moved out.
        escribir(ruta_config_json(), "{}");
        escribir(ruta_global_ini(), "[General]\nFirstRun=true\n\n[OBSWebSocket]\n");
        simulada::agregar_archivo(hechos::RUTA_OBS);
        simulada::al_lanzar([this](const simulada::Lanzamiento& l) {
            if (l.programa == hechos::RUTA_OBS && aparece_al_lanzar) aparecer_obs();
        });
        simulada::al_cerrar([this](Ventana v) {
            if (v == ventana_obs) simulada::quitar_ventana(v);
        });
        simulada::puertos_reales();
    }

    // A preparation that waits for and connects to the fake OBS.
    ciclo_obs::ResultadoPreparacion preparar(
        const etapas_preparacion::InformeEtapas& informe = {}) {
        return ciclo_obs::preparar_obs(informe, {}, obs_falso.punto());
    }

    void aparecer_obs() { ventana_obs = simulada::agregar_ventana(ventana_de_obs()); }
    void con_escena() {
        obs_falso.con_obs([](prueba::ObsSimulado& o) { o.escenas = {"Escena", ESCENA}; });
    }
    void con_escena_y_fuente() {
        obs_falso.con_obs([](prueba::ObsSimulado& o) {
            o.escenas = {"Escena", ESCENA};
            o.items = {item_captura()};
        });
    }
    // Refuses every request of this type with this code.
    void rechazar(const std::string& tipo, int codigo) {
        obs_falso.interceptar(
            [tipo, codigo](const std::string& t, const json&) -> std::optional<prueba::Respuesta> {
                if (t != tipo) return std::nullopt;
                prueba::Respuesta r;
                r.codigo = codigo;
                r.comentario = "rechazada por la prueba";
                return r;
            });
    }

    // OBS answers "not ready yet" (207) to GetSceneList until this try, then as usual.
    void listo_al_intento(int intento) {
        auto intentos = std::make_shared<std::atomic<int>>(0);
        obs_falso.interceptar([intentos, intento](const std::string& t,
                                                  const json&) -> std::optional<prueba::Respuesta> {
            if (t == "GetSceneList" && ++*intentos < intento) {
                return prueba::Respuesta{.codigo = 207};
            }
            return std::nullopt;
        });
    }

    prueba::ObsFalso obs_falso;
    Ventana ventana_obs = 0;
    bool aparece_al_lanzar = true;
};

TEST_F(Preparacion, PrimerInicioCreaTodoCierraObsAvisaYAbreElVideo) {
    bool obs_abierto_al_avisar = true;
    std::size_t videos_al_avisar = 1;
    simulada::al_mostrar([&](const simulada::Cuadro&) {
        obs_abierto_al_avisar = !plataforma::enumerar_ventanas().empty();
        videos_al_avisar = simulada::direcciones_abiertas().size();
    });

    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(),
                  {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO, DISPONIBLE_1, LISTO_1,
                   " Escena 'Escena_tamborel' creada.", " Escena 'Escena_tamborel' activada.",
                   " Fuente 'Captura de ventana tamborel' creada.",
                   " Primera configuración detectada. Cerrando OBS antes de mostrar aviso...",
                   CERRADO_POR_VENTANA});
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_FALSE(r.proc_obs.has_value());
    EXPECT_EQ(r.estado, Estado::primera_config_terminar);

    ASSERT_EQ(simulada::lanzamientos().size(), 1u);
    EXPECT_EQ(simulada::lanzamientos()[0].programa, hechos::RUTA_OBS);
    // An OBS whose version cannot be read is launched as the newest known one.
    EXPECT_EQ(simulada::lanzamientos()[0].argumentos,
              std::vector<std::string>{"--disable-updater"});
    EXPECT_EQ(simulada::lanzamientos()[0].carpeta_trabajo, hechos::CARPETA_TRABAJO_OBS);
    EXPECT_EQ(simulada::minimizadas(), std::vector<Ventana>{ventana_obs});
    EXPECT_EQ(simulada::cierres(), std::vector<Ventana>{ventana_obs});

    // The box comes after OBS has gone and before the video opens.
    ASSERT_EQ(simulada::cuadros().size(), 1u);
    EXPECT_EQ(simulada::cuadros()[0].titulo, idioma::obtener_texto("pip_config_titulo"));
    EXPECT_EQ(simulada::cuadros()[0].texto, idioma::obtener_texto("pip_config_mensaje"));
    EXPECT_FALSE(obs_abierto_al_avisar);
    EXPECT_EQ(videos_al_avisar, 0u);
    EXPECT_EQ(simulada::direcciones_abiertas(),
              std::vector<std::string>{idioma::obtener_video_configuracion()});

    EXPECT_EQ(tipos(obs_falso.servidor().peticiones()),
              (std::vector<std::string>{"GetSceneList", "CreateScene", "SetCurrentProgramScene",
                                        "GetSceneItemList", "CreateInput"}));
    EXPECT_EQ(obs_falso.servidor().peticiones().back().datos,
              json({{"sceneName", ESCENA},
                    {"inputName", FUENTE},
                    {"inputKind", hechos::TIPO_CAPTURA},
                    {"inputSettings", {{hechos::CLAVE_CAPTURA, hechos::VALOR_CAPTURA}}},
                    {"sceneItemEnabled", true}}));
    EXPECT_EQ(obs_falso.copia().escena_actual, ESCENA);
    // No pause: after minimising, after closing (OBS ended at once) or after the video.
    EXPECT_EQ(simulada::tiempo(), 0s);
}

struct CasoEscena {
    const char* nombre;
    bool escena;
    bool fuente;
    std::vector<std::string> lineas;  // after the readiness line
    std::vector<std::string> peticiones;
};

class EscenaYFuente : public Preparacion, public testing::WithParamInterface<CasoEscena> {};

TEST_P(EscenaYFuente, SoloSeCreaLoQueFaltaYObsSigueAbierto) {
    const auto& caso = GetParam();
    if (caso.fuente) {
        con_escena_y_fuente();
    } else {
        con_escena();
    }
    auto r = preparar();

    std::vector<std::string> esperadas = {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO, DISPONIBLE_1, LISTO_1};
    esperadas.insert(esperadas.end(), caso.lineas.begin(), caso.lineas.end());
    EXPECT_LINEAS(simulada::salida(), esperadas);
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_TRUE(r.proc_obs.has_value());
    EXPECT_EQ(r.estado, Estado::listo);
    EXPECT_TRUE(r.resultado.ok);
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::cuadros().empty());
    EXPECT_EQ(tipos(obs_falso.servidor().peticiones()), caso.peticiones);
    EXPECT_EQ(obs_falso.copia().escena_actual, ESCENA);
    EXPECT_EQ(simulada::tiempo(), 0s);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EscenaYFuente,
    testing::Values(CasoEscena{"las_dos",
                               true,
                               true,
                               {" La escena 'Escena_tamborel' ya existe.",
                                " Escena 'Escena_tamborel' activada.",
                                " La fuente 'Captura de ventana tamborel' ya existe."},
                               {"GetSceneList", "SetCurrentProgramScene", "GetSceneItemList"}},
                    // A missing input alone is no first configuration.
                    CasoEscena{"falta_la_fuente",
                               true,
                               false,
                               {" La escena 'Escena_tamborel' ya existe.",
                                " Escena 'Escena_tamborel' activada.",
                                " Fuente 'Captura de ventana tamborel' creada."},
                               {"GetSceneList", "SetCurrentProgramScene", "GetSceneItemList",
                                "CreateInput"}}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(Preparacion, SinElEjecutableDeObsNoSeLanzaNadaYDecideElPuerto) {
    simulada::reiniciar();
    simulada::datos_aplicacion(carpeta.ruta());
    simulada::puertos_reales();
    simulada::agregar_archivo(hechos::RUTAS_INSTALACION_OBS.back());
    con_escena_y_fuente();

    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(),
                  {JSON_HECHO, INI_HECHO, DISPONIBLE_1, LISTO_1, " La escena 'Escena_tamborel' ya existe.",
                   " Escena 'Escena_tamborel' activada.",
                   " La fuente 'Captura de ventana tamborel' ya existe."});
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_FALSE(r.proc_obs.has_value());
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::listo);
    EXPECT_EQ(simulada::tiempo(), 0s);
}

TEST_F(Preparacion, ElPuertoQueNuncaAbreDaTreintaIntentosYNingunCliente) {
    simulada::puertos_reales(false);
    auto r = preparar();

    std::vector<std::string> esperadas = {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO};
    for (int i = 1; i <= 30; ++i) {
        esperadas.push_back(" Intento " + std::to_string(i) +
                            ": WebSocket aún no responde, esperando 2s...");
    }
    esperadas.push_back(" OBS no levantó el WebSocket después de esperar.");
    EXPECT_LINEAS(simulada::salida(), esperadas);
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_TRUE(r.proc_obs.has_value());  // the launched OBS goes on running
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::terminados().empty());
    // Each probe of a closed port takes its 2 s, then the 2 s pause: the 30th one too.
    EXPECT_EQ(simulada::tiempo(), 30 * 4s);
    // The failure names where OBS was waited for, and a slow OBS may be ready next time.
    EXPECT_FALSE(r.resultado.ok);
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::puerto);
    EXPECT_TRUE(r.resultado.reintentable);
    EXPECT_EQ(r.resultado.texto, "El servidor WebSocket de OBS no respondió en 127.0.0.1:" +
                                     std::to_string(obs_falso.puerto()) + ".");
}

TEST_F(EntornoCiclo, ElPuertoQueAbreTardeSeEncuentraEnSuIntento) {
    simulada::puerto_responde("localhost", 4455, 7s);
    EXPECT_TRUE(ciclo_obs::esperar_websocket("localhost", 4455, 30, 2s));
    EXPECT_LINEAS(simulada::salida(), {" Intento 1: WebSocket aún no responde, esperando 2s...",
                                       " Intento 2: WebSocket aún no responde, esperando 2s...",
                                       " WebSocket disponible en intento 3"});
    EXPECT_EQ(simulada::tiempo(), 8s);
}

TEST_F(Preparacion, ObsQueNuncaEstaListoAgotaVeinteIntentos) {
    con_escena_y_fuente();
    rechazar("GetSceneList", 207);
    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(), {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO, DISPONIBLE_1,
                                       " OBS no estuvo listo después de esperar."});
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_TRUE(r.proc_obs.has_value());
    EXPECT_EQ(tipos(obs_falso.servidor().peticiones()),
              std::vector<std::string>(20, "GetSceneList"));
    EXPECT_EQ(simulada::tiempo(), 20 * 3s);
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::no_listo);
    EXPECT_TRUE(r.resultado.reintentable);
    EXPECT_EQ(r.resultado.texto, "OBS no estuvo listo a tiempo: no respondió a 20 peticiones.");
}

// OBS answers "not ready" once, then drops the connection (it quit, or crashed while loading):
// the wait ends at once with the reason, not after nineteen more tries on a closed client.
TEST_F(Preparacion, UnaConexionPerdidaEnLaEsperaDeListoLaTerminaEnSeguidaConSuMotivo) {
    con_escena_y_fuente();
    rechazar("GetSceneList", 207);
    simulada::al_dormir([this](std::chrono::milliseconds) {
        obs_falso.servidor().cortar_conexiones();
    });
    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(),
                  {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO, DISPONIBLE_1,
                   " OBS cerró la conexión mientras se esperaba que estuviera listo: *"});
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_EQ(simulada::tiempo(), 3s);  // the one pause after the refused try
    EXPECT_LE(obs_falso.servidor().peticiones().size(), 2u);
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::conexion_perdida);
    EXPECT_TRUE(r.resultado.reintentable);
    EXPECT_TRUE(r.resultado.texto.starts_with("OBS cerró la conexión mientras se cargaba: "))
        << r.resultado.texto;
}

TEST_F(Preparacion, ObsListoAlTercerIntento) {
    con_escena_y_fuente();
    listo_al_intento(3);
    auto r = preparar();

    EXPECT_EQ(simulada::salida().at(5), " OBS listo en intento 3");
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_EQ(simulada::tiempo(), 2 * 3s);
}

TEST_F(Preparacion, UnaContrasenaQueObsRechazaDejaSinClienteConElMensajeDelCliente) {
    guardar_clave("clave-que-obs-no-conoce");
    auto r = preparar();

    const auto lineas = simulada::salida();
    ASSERT_EQ(lineas.size(), 6u) << mostrar(lineas);
    EXPECT_EQ(lineas[4], DISPONIBLE_1);
    EXPECT_NE(lineas[5].find("4009"), std::string::npos) << lineas[5];
    for (const auto& l : lineas) EXPECT_EQ(l.find("clave-que-obs"), std::string::npos) << l;
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_TRUE(r.proc_obs.has_value());
    // The same password would be refused again.
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::conexion);
    EXPECT_FALSE(r.resultado.reintentable);
    EXPECT_TRUE(r.resultado.texto.starts_with("No se pudo conectar con OBS en 127.0.0.1:" +
                                              std::to_string(obs_falso.puerto()) + ": "))
        << r.resultado.texto;
    EXPECT_EQ(r.resultado.texto.find("clave-que-obs"), std::string::npos);
}

struct CasoRechazo {
    const char* nombre;
    bool escena;  // whether the scene is there
    std::string tipo;
    int codigo;
    std::size_t lineas_antes;  // lines written before the failure's own
};

class PeticionRechazada : public Preparacion, public testing::WithParamInterface<CasoRechazo> {};

TEST_P(PeticionRechazada, EsLaUltimaLineaYNoHayCliente) {
    const auto& caso = GetParam();
    if (caso.escena) con_escena();
    rechazar(caso.tipo, caso.codigo);
    auto r = preparar();

    const auto lineas = simulada::salida();
    ASSERT_EQ(lineas.size(), caso.lineas_antes + 1) << mostrar(lineas);
    EXPECT_NE(lineas.back().find(std::to_string(caso.codigo)), std::string::npos) << lineas.back();
    EXPECT_EQ(tipos(obs_falso.servidor().peticiones()).back(), caso.tipo);
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_TRUE(r.proc_obs.has_value());
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::cuadros().empty());
    // OBS refused it: asking again gets the same answer.
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::peticion);
    EXPECT_FALSE(r.resultado.reintentable);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, PeticionRechazada,
    testing::Values(CasoRechazo{"crear_escena", false, "CreateScene", 601, 6},
                    CasoRechazo{"activar_escena", true, "SetCurrentProgramScene", 600, 7},
                    CasoRechazo{"lista_de_items", true, "GetSceneItemList", 600, 8},
                    CasoRechazo{"crear_fuente", true, "CreateInput", 605, 8}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(Preparacion, SinContrasenaGuardadaLaNuevaVaALosTresArchivos) {
    obs_falso.volver({.password = ""});
    obs_falso.con_obs([](prueba::ObsSimulado& o) {
        o.escenas = {ESCENA};
        o.items = {item_captura()};
    });
    guardar_ajustes("{\"idioma_sistema\": \"es\"}");
    escribir(ruta_global_ini(), "[OBSWebSocket]\nServerPassword=deOBS\n");

    auto r = preparar();
    ASSERT_NE(r.cliente, nullptr);
    r.cliente.reset();  // before its server goes

    const auto ajustes = json::parse(leer_archivo(ruta_ajustes()).value());
    const std::string clave = ajustes.value("contraseña_tamborel", "");
    EXPECT_EQ(clave.size(), 32u);
    EXPECT_EQ(ajustes.value("idioma_sistema", ""), "es");
    EXPECT_EQ(json::parse(leer_archivo(ruta_config_json()).value()).value("server_password", ""),
              clave);
    EXPECT_NE(leer_archivo(ruta_global_ini()).value().find("ServerPassword=" + clave + "\n"),
              std::string::npos);
    for (const auto& l : simulada::salida()) EXPECT_EQ(l.find(clave), std::string::npos) << l;
}

// The settings file keeps no password and cannot take one (read-only): the new password still
// goes into OBS's settings, and the result hands it to the run's other clients.
TEST_F(Preparacion, LaContrasenaQueNoSePudoGuardarVaEnElResultado) {
    guardar_ajustes("{\"idioma_sistema\": \"es\"}");
    fs::permissions(ruta_ajustes(), fs::perms::owner_read);
    obs_falso.quitar();
    // OBS reads its server settings when it starts, as the real one does.
    simulada::al_lanzar([&](const simulada::Lanzamiento&) {
        const auto ajustes = json::parse(leer_archivo(ruta_config_json()).value());
        obs_falso.volver({.password = ajustes["server_password"].get<std::string>()});
        obs_falso.con_obs([](prueba::ObsSimulado& o) {
            o.escenas = {ESCENA};
            o.items = {item_captura()};
        });
    });

    auto r = preparar();
    ASSERT_NE(r.cliente, nullptr) << mostrar(simulada::salida());
    r.cliente.reset();  // before its server goes

    ASSERT_TRUE(r.password.has_value());
    EXPECT_EQ(r.password->size(), 32u);
    EXPECT_EQ(json::parse(leer_archivo(ruta_config_json()).value()).value("server_password", ""),
              *r.password);
    EXPECT_EQ(leer_archivo(ruta_ajustes()), "{\"idioma_sistema\": \"es\"}");
    for (const auto& l : simulada::salida()) EXPECT_EQ(l.find(*r.password), std::string::npos);
    fs::permissions(ruta_ajustes(), fs::perms::owner_all);
}

TEST_F(Preparacion, UnLanzamientoFallidoTerminaEnSeguidaSinCliente) {
    simulada::lanzar_falla();
    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(), {JSON_HECHO, INI_HECHO, " No se pudo lanzar OBS: *"});
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_FALSE(r.proc_obs.has_value());
    EXPECT_TRUE(obs_falso.servidor().identificaciones().empty());
    EXPECT_EQ(simulada::tiempo(), 0s);
    EXPECT_EQ(r.resultado.causa, etapas_preparacion::Causa::lanzamiento);
    EXPECT_FALSE(r.resultado.reintentable);
    EXPECT_TRUE(r.resultado.texto.starts_with("No se pudo iniciar OBS Studio: "))
        << r.resultado.texto;
}

// OBS appears as a process without a window, so the close falls back to the forced
// termination, which cannot be run.
TEST_F(Preparacion, PrimeraConfiguracionSinPoderCerrarObsTerminaSinCliente) {
    aparece_al_lanzar = false;
    simulada::al_lanzar([](const simulada::Lanzamiento& l) {
        if (l.programa == hechos::RUTA_OBS) simulada::agregar_proceso(PID_OBS, "obs64.exe");
    });
    simulada::al_terminar([](plataforma::Pid) {
        throw plataforma::ErrorPlataforma("no se pudo terminar el proceso");
    });

    auto r = preparar();

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2],
              " No se pudo cerrar OBS por ventana: no se encontró la ventana principal de OBS");
    EXPECT_EQ(lineas.back(), " No se pudo cerrar OBS: no se pudo terminar el proceso");
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::sin_conexion);
    EXPECT_TRUE(simulada::cuadros().empty());
    EXPECT_TRUE(simulada::direcciones_abiertas().empty());
}

// ---- OBS already open -----------------------------------------------------------------------

// The user's OBS runs before the program: its settings files are left as they are (it read
// them at its start) and no second OBS is launched.
class ObsYaAbierto : public Preparacion {
  protected:
    void SetUp() override {
        Preparacion::SetUp();
        escribir(ruta_config_json(), CONFIG_DEL_USUARIO);
        escribir(ruta_global_ini(), INI_DEL_USUARIO);
        aparecer_obs();
    }
    void sin_tocar_sus_ajustes() const {
        EXPECT_TRUE(simulada::lanzamientos().empty());
        EXPECT_EQ(leer_archivo(ruta_config_json()), CONFIG_DEL_USUARIO);
        EXPECT_EQ(leer_archivo(ruta_global_ini()), INI_DEL_USUARIO);
        EXPECT_TRUE(simulada::cierres().empty());
        EXPECT_TRUE(simulada::terminados().empty());
        EXPECT_TRUE(simulada::minimizadas().empty());
    }

    const std::string CONFIG_DEL_USUARIO = "{\"server_enabled\": true, \"server_port\": 4455}";
    const std::string INI_DEL_USUARIO = "[OBSWebSocket]\nServerPassword=deOBS\n";
    const std::string YA_ABIERTO =
        " OBS ya estaba abierto: se usa ese, sin reescribir su configuración.";
};

TEST_F(ObsYaAbierto, ConLaMismaContrasenaSeUsaSinLanzarOtro) {
    con_escena_y_fuente();
    auto r = preparar();

    EXPECT_LINEAS(simulada::salida(),
                  {YA_ABIERTO, DISPONIBLE_1, LISTO_1, " La escena 'Escena_tamborel' ya existe.",
                   " Escena 'Escena_tamborel' activada.",
                   " La fuente 'Captura de ventana tamborel' ya existe."});
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::listo);
    EXPECT_TRUE(r.obs_ya_abierto);
    EXPECT_FALSE(r.proc_obs.has_value());
    EXPECT_EQ(r.password, CLAVE);
    sin_tocar_sus_ajustes();
    EXPECT_EQ(simulada::tiempo(), 0s);
}

struct CasoAjeno {
    const char* nombre;
    bool puerto;  // whether its server's port answers
    std::vector<std::string> final;
    std::chrono::seconds espera{0};  // on the simulated clock
};

class ObsYaAbiertoAjeno : public ObsYaAbierto, public testing::WithParamInterface<CasoAjeno> {};

TEST_P(ObsYaAbiertoAjeno, NoDaClienteYPideCerrarlo) {
    guardar_clave("clave-que-ese-obs-no-conoce");
    con_escena_y_fuente();
    if (!GetParam().puerto) simulada::puertos_reales(false);
    auto r = preparar();

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), GetParam().final.size() + 1) << mostrar(lineas);
    EXPECT_EQ(lineas.front(), YA_ABIERTO);
    EXPECT_LINEAS(std::vector<std::string>(lineas.end() - GetParam().final.size(), lineas.end()),
                  GetParam().final);
    EXPECT_EQ(r.cliente, nullptr);
    EXPECT_EQ(r.estado, Estado::obs_abierto_ajeno);
    EXPECT_EQ(r.resultado, etapas_preparacion::ResultadoEtapa::fallo(etapas_preparacion::Causa::obs_ajeno));
    EXPECT_FALSE(r.resultado.reintentable);  // only the user, closing that OBS, can change it
    EXPECT_TRUE(r.obs_ya_abierto);
    sin_tocar_sus_ajustes();
    EXPECT_TRUE(simulada::cuadros().empty());  // the run sequence shows the box
    EXPECT_EQ(simulada::tiempo(), GetParam().espera);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ObsYaAbiertoAjeno,
    testing::Values(CasoAjeno{"otra_contrasena",
                              true,
                              {DISPONIBLE_1,
                               "obs-websocket cerró la conexión con el código 4009*"}},
                    // Its port will not open later: three tries a second apart, not the
                    // thirty of an OBS just launched; 9 s even where each probe takes its
                    // whole 2 s time-out, as on the simulated desktop.
                    CasoAjeno{"puerto_cerrado",
                              false,
                              {" Intento 3: WebSocket aún no responde, esperando 1s...",
                               " OBS no levantó el WebSocket después de esperar."},
                              9s}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// The first configuration in the user's OBS: the scene is made there, and that OBS stays open.
TEST_F(ObsYaAbierto, LaPrimeraConfiguracionNoLoCierra) {
    auto r = preparar();

    const auto lineas = simulada::salida();
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas.back(),
              " Primera configuración detectada. OBS ya estaba abierto: no se cierra.");
    EXPECT_EQ(r.estado, Estado::primera_config_terminar);
    EXPECT_NE(r.cliente, nullptr);
    EXPECT_EQ(simulada::cuadros().size(), 1u);
    EXPECT_EQ(simulada::direcciones_abiertas().size(), 1u);
    sin_tocar_sus_ajustes();
}

// ---- Stages reported while the preparation runs -------------------------------------------

using etapas_preparacion::AvisoEtapa;
using etapas_preparacion::Etapa;

// A stage as the listener heard it, with what had happened by then.
struct EtapaOida {
    AvisoEtapa aviso;
    std::size_t lineas;                // lines written before it
    std::chrono::milliseconds tiempo;  // virtual time
    std::size_t cuadros;               // information boxes shown before it
};

std::vector<AvisoEtapa> solo_avisos(const std::vector<EtapaOida>& oidas) {
    std::vector<AvisoEtapa> r;
    for (const auto& o : oidas) r.push_back(o.aviso);
    return r;
}

std::vector<AvisoEtapa> intentos_de(Etapa etapa, int desde, int hasta, int de) {
    std::vector<AvisoEtapa> r;
    for (int i = desde; i <= hasta; ++i) r.push_back({etapa, i, de});
    return r;
}

class EtapasPreparacion : public Preparacion {
  protected:
    ciclo_obs::ResultadoPreparacion preparar_oyendo() {
        return preparar([this](const AvisoEtapa& aviso) {
            oidas.push_back(
                {aviso, simulada::salida().size(), simulada::tiempo(), simulada::cuadros().size()});
        });
    }
    std::vector<EtapaOida> oidas;
};

TEST_F(EtapasPreparacion, InicioNormal) {
    con_escena_y_fuente();
    auto r = preparar_oyendo();
    ASSERT_EQ(r.estado, Estado::listo);
    EXPECT_EQ(solo_avisos(oidas), (std::vector<AvisoEtapa>{{Etapa::configurando},
                                                           {Etapa::abriendo_obs},
                                                           {Etapa::esperando_websocket, 1, 30},
                                                           {Etapa::esperando_listo, 1, 20},
                                                           {Etapa::preparando_escena}}));
    // Each one before the lines of its stage: the launch line, the port's, the readiness
    // line, the scene's; the lines themselves are those of a preparation heard by no one.
    ASSERT_EQ(oidas.size(), 5u);
    EXPECT_EQ(oidas[0].lineas, 0u);
    EXPECT_EQ(oidas[1].lineas, 2u);  // after the settings' lines, before " OBS lanzado..."
    EXPECT_EQ(oidas[2].lineas, 4u);
    EXPECT_EQ(oidas[2].tiempo, 0s);  // the port wait begins once OBS is minimised
    EXPECT_EQ(oidas[3].lineas, 5u);
    EXPECT_EQ(oidas[4].lineas, 6u);
    EXPECT_LINEAS(simulada::salida(),
                  {JSON_HECHO, INI_HECHO, LANZADO, MINIMIZADO, DISPONIBLE_1, LISTO_1,
                   " La escena 'Escena_tamborel' ya existe.", " Escena 'Escena_tamborel' activada.",
                   " La fuente 'Captura de ventana tamborel' ya existe."});
    EXPECT_EQ(simulada::tiempo(), 0s);
}

TEST_F(EtapasPreparacion, PrimeraConfiguracion) {
    auto r = preparar_oyendo();
    ASSERT_EQ(r.estado, Estado::primera_config_terminar);
    EXPECT_EQ(solo_avisos(oidas), (std::vector<AvisoEtapa>{{Etapa::configurando},
                                                           {Etapa::abriendo_obs},
                                                           {Etapa::esperando_websocket, 1, 30},
                                                           {Etapa::esperando_listo, 1, 20},
                                                           {Etapa::preparando_escena},
                                                           {Etapa::primera_configuracion},
                                                           {Etapa::abriendo_video}}));
    ASSERT_EQ(oidas.size(), 7u);
    // OBS is closed under the first-configuration line, the video opened once the box is gone.
    EXPECT_EQ(oidas[5].lineas, 9u);
    EXPECT_EQ(oidas[5].cuadros, 0u);
    EXPECT_EQ(oidas[6].cuadros, 1u);
    EXPECT_TRUE(simulada::direcciones_abiertas().size() == 1u);
    EXPECT_EQ(simulada::tiempo(), 0s);
}

TEST_F(EtapasPreparacion, ElPuertoQueNuncaAbreCuentaSusTreintaIntentos) {
    simulada::puertos_reales(false);
    auto r = preparar_oyendo();
    ASSERT_EQ(r.estado, Estado::sin_conexion);
    std::vector<AvisoEtapa> esperadas = {{Etapa::configurando}, {Etapa::abriendo_obs}};
    const auto intentos = intentos_de(Etapa::esperando_websocket, 1, 30, 30);
    esperadas.insert(esperadas.end(), intentos.begin(), intentos.end());
    EXPECT_EQ(solo_avisos(oidas), esperadas);
    // Try i begins after i - 1 probes and pauses of 2 s each, each line after its try began.
    for (std::size_t i = 2; i < oidas.size(); ++i) {
        const auto intento = static_cast<int>(i) - 1;
        EXPECT_EQ(oidas[i].tiempo, (intento - 1) * 4s) << intento;
        EXPECT_EQ(oidas[i].lineas, 4u + static_cast<std::size_t>(intento - 1)) << intento;
    }
    EXPECT_EQ(simulada::salida().size(), 4u + 30u + 1u);
    EXPECT_EQ(simulada::tiempo(), 30 * 4s);
}

TEST_F(EtapasPreparacion, LaEsperaDeObsListoCuentaSusIntentos) {
    con_escena_y_fuente();
    listo_al_intento(3);
    preparar_oyendo();
    std::vector<AvisoEtapa> esperadas = {
        {Etapa::configurando}, {Etapa::abriendo_obs}, {Etapa::esperando_websocket, 1, 30}};
    const auto listo = intentos_de(Etapa::esperando_listo, 1, 3, 20);
    esperadas.insert(esperadas.end(), listo.begin(), listo.end());
    esperadas.push_back({Etapa::preparando_escena});
    EXPECT_EQ(solo_avisos(oidas), esperadas);
}

// Nothing is launched without the executable, so nothing is said about opening OBS.
TEST_F(EtapasPreparacion, SinElEjecutableNoSeAbreObs) {
    simulada::reiniciar();
    simulada::datos_aplicacion(carpeta.ruta());
    simulada::puertos_reales();
    simulada::agregar_archivo(hechos::RUTAS_INSTALACION_OBS.back());
    con_escena_y_fuente();
    preparar_oyendo();
    EXPECT_EQ(solo_avisos(oidas), (std::vector<AvisoEtapa>{{Etapa::configurando},
                                                           {Etapa::esperando_websocket, 1, 30},
                                                           {Etapa::esperando_listo, 1, 20},
                                                           {Etapa::preparando_escena}}));
}

// The waits called on their own (outside a preparation) report to no one.
TEST_F(EtapasPreparacion, FueraDeLaPreparacionNadieOye) {
    con_escena_y_fuente();
    preparar_oyendo();
    oidas.clear();
    EXPECT_TRUE(ciclo_obs::esperar_websocket("127.0.0.1", obs_falso.puerto(), 30, 2s));
    EXPECT_TRUE(oidas.empty());
}

// ---- Minimising at appearance ---------------------------------------------------------------

struct CasoMinimizar {
    const char* nombre;
    int pausas_antes;  // failed tries before OBS's window appears; -1: it never does
    bool linea;
    std::chrono::milliseconds tiempo;
};

class MinimizarAlAparecer : public Preparacion,
                            public testing::WithParamInterface<CasoMinimizar> {};

TEST_P(MinimizarAlAparecer, IntentaVeinteVecesConMedioSegundoYNoEsperaAlFinal) {
    const auto& caso = GetParam();
    aparece_al_lanzar = false;
    con_escena_y_fuente();
    int pausas = 0;
    simulada::al_dormir([&](std::chrono::milliseconds t) {
        if (t == 500ms && ++pausas == caso.pausas_antes) aparecer_obs();
    });
    if (caso.pausas_antes == 0) aparece_al_lanzar = true;

    preparar();

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 4u);
    EXPECT_EQ(lineas[2], LANZADO);
    EXPECT_EQ(lineas[3] == MINIMIZADO, caso.linea);
    EXPECT_EQ(simulada::minimizadas().size(), caso.linea ? 1u : 0u);
    EXPECT_EQ(simulada::tiempo(), caso.tiempo);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MinimizarAlAparecer,
    testing::Values(CasoMinimizar{"al_primer_intento", 0, true, 0s},
                    CasoMinimizar{"al_cuarto_intento", 3, true, 3 * 500ms},
                    CasoMinimizar{"en_el_ultimo_intento", 19, true, 19 * 500ms},
                    CasoMinimizar{"nunca", -1, false, 20 * 500ms}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// OBS asks a question before its main window (after an unclean exit): the question is never
// minimised, it is brought to the foreground once with a line that says so, and the main
// window, once the user has answered, is the one minimised.
TEST_F(Preparacion, UnaPreguntaDeObsQuedaALaVistaYSeMinimizaLaVentanaQueVieneTras) {
    aparece_al_lanzar = false;
    con_escena_y_fuente();
    Ventana pregunta = 0;
    simulada::al_lanzar([&](const simulada::Lanzamiento&) {
        auto d = ventana_de_obs();
        d.minimizable = false;
        d.rect = {660, 440, 1260, 640};
        pregunta = simulada::agregar_ventana(d);
    });
    int pausas = 0;
    simulada::al_dormir([&](std::chrono::milliseconds t) {
        if (t != 500ms || ++pausas != 3) return;
        simulada::quitar_ventana(pregunta);  // answered
        aparecer_obs();
    });

    preparar();

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 5u);
    EXPECT_EQ(lineas[2], LANZADO);
    EXPECT_EQ(lineas[3],
              " OBS pregunta algo antes de abrir su ventana: la pregunta queda a la "
              "vista para el usuario.");
    EXPECT_EQ(lineas[4], MINIMIZADO);
    EXPECT_EQ(simulada::al_frente(), std::vector<Ventana>{pregunta});
    EXPECT_EQ(simulada::minimizadas(), std::vector<Ventana>{ventana_obs});
    EXPECT_EQ(simulada::tiempo(), 3 * 500ms);
}

// ---- OBS's window ---------------------------------------------------------------------------

// OBS's main window is never one of its question boxes or dialogs (owned, or without a minimise
// box), is found hidden too (OBS set to "minimise to tray"), a shown one before a hidden one, and
// with the launched pid given, only that process's.
TEST_F(EntornoCiclo, LaVentanaDeObsEsLaPrincipalDeSuProcesoAunqueEsteOculta) {
    auto con = [](auto cambio) {
        auto d = ventana_de_obs();
        cambio(d);
        return d;
    };
    const auto dialogo = con([](auto& d) { d.con_dueno = true; });
    const auto pregunta = con([](auto& d) { d.minimizable = false; });
    const auto navegador = con([](auto& d) {
        d.pid = 7;
        d.ejecutable = "chrome.exe";
    });
    const auto sin_nombre = con([](auto& d) {
        d.pid = 8;
        d.ejecutable = "";
    });
    const auto oculta = con([](auto& d) { d.visible = false; });
    const auto minimizada = con([](auto& d) { d.minimizada = true; });
    const auto otro_obs = con([](auto& d) { d.pid = 9; });
    struct Caso {
        const char* nombre;
        std::vector<simulada::DatosVentana> ventanas;
        std::optional<plataforma::Pid> pid;
        std::optional<std::size_t> hallada;  // its index in `ventanas`
    };
    const std::vector<Caso> casos = {
        {"ninguna_principal", {dialogo, pregunta, navegador, sin_nombre}, std::nullopt, {}},
        {"ninguna_principal_del_lanzado", {dialogo, pregunta, navegador}, PID_OBS, {}},
        {"la_pregunta_nunca", {pregunta, oculta}, PID_OBS, 1},
        {"oculta", {dialogo, oculta}, std::nullopt, 1},
        {"la_visible_antes_que_la_oculta", {oculta, minimizada}, std::nullopt, 1},
        {"otro_obs_por_nombre", {otro_obs}, std::nullopt, 0},
        {"otro_obs_no_es_el_lanzado", {otro_obs}, PID_OBS, {}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        simulada::reiniciar();
        std::vector<Ventana> ventanas;
        for (const auto& d : caso.ventanas) ventanas.push_back(simulada::agregar_ventana(d));
        const auto esperada =
            caso.hallada ? std::optional<Ventana>(ventanas[*caso.hallada]) : std::nullopt;
        EXPECT_EQ(ciclo_obs::ventana_obs(caso.pid), esperada);
    }
}

// ---- Closing OBS ----------------------------------------------------------------------------

// The user's own OBS, which the program did not launch: never closed nor ended when the one
// launched is.
constexpr plataforma::Pid PID_OBS_DEL_USUARIO = 777;

struct CasoCierre {
    const char* nombre;
    bool proceso = false;  // an OBS process without a window
    bool ventana = false;  // OBS's main window
    bool otros = false;    // unrelated and unnamed processes, and the user's own OBS
    std::vector<std::string> lineas;
    bool forzado = false;  // ended by force, by its handle
    std::chrono::milliseconds tiempo{0};
    bool elevado = false;         // OBS runs as administrator
    bool terminar_falla = false;  // the termination is refused
    bool se_cierra = false;       // OBS ends when its window is asked to close
    bool lanzado = true;          // the OBS closed is the one launched (its handle is held)
    std::optional<std::string> version = std::nullopt;  // what OBS's executable says
    bool fin_atendido = false;    // the system's request to end exists and OBS ends on it
    bool fin_pedido = false;      // that request was made
};

class CerrarObs : public EntornoCiclo, public testing::WithParamInterface<CasoCierre> {};

TEST_P(CerrarObs, CierraPorVentanaOSiNoPorLaFuerzaDelProcesoLanzado) {
    const auto& caso = GetParam();
    ASSERT_EQ(plataforma::lanzar(hechos::RUTA_OBS, {}, ""), PID_OBS);
    Ventana del_usuario = 0;
    if (caso.otros) {
        simulada::agregar_proceso(11, "chrome.exe");
        simulada::agregar_proceso(12, "");
        auto suya = ventana_de_obs();
        suya.pid = PID_OBS_DEL_USUARIO;
        del_usuario = simulada::agregar_ventana(suya);
    }
    if (caso.proceso) simulada::agregar_proceso(PID_OBS, "obs64.exe");
    Ventana v = caso.ventana ? simulada::agregar_ventana(ventana_de_obs()) : 0;
    simulada::proceso_elevado(PID_OBS, caso.elevado);
    simulada::terminar_falla(caso.terminar_falla);
    if (caso.se_cierra) simulada::al_cerrar([](Ventana w) { simulada::quitar_ventana(w); });
    simulada::agregar_archivo(hechos::RUTA_OBS);
    simulada::version_programa(hechos::RUTA_OBS, caso.version);
    simulada::fin_pedido_atendido(caso.fin_atendido);

    ciclo_obs::cerrar_obs(caso.lanzado ? std::optional<plataforma::Pid>(PID_OBS) : std::nullopt);

    EXPECT_LINEAS(simulada::salida(), caso.lineas);
    const bool por_ventana = caso.ventana && !caso.elevado;
    EXPECT_EQ(simulada::cierres(), por_ventana ? std::vector<Ventana>{v} : std::vector<Ventana>{});
    if (por_ventana) {
        EXPECT_EQ(simulada::al_frente(), std::vector<Ventana>{v});
    }
    EXPECT_EQ(simulada::terminados(), caso.forzado ? std::vector<plataforma::Pid>{PID_OBS}
                                                   : std::vector<plataforma::Pid>{});
    EXPECT_EQ(simulada::fines_pedidos(), caso.fin_pedido ? std::vector<plataforma::Pid>{PID_OBS}
                                                         : std::vector<plataforma::Pid>{});
    if (caso.otros) {
        EXPECT_EQ(simulada::ventana(del_usuario).pid, PID_OBS_DEL_USUARIO);  // still there
    }
    EXPECT_EQ(simulada::tiempo(), caso.tiempo);
}

const std::string SIN_VENTANA_PRINCIPAL =
    " No se pudo cerrar OBS por ventana: no se encontró la ventana principal de OBS";
const std::string FIN_PEDIDO =
    " OBS cerrado por su señal de fin, tras guardar su configuración.";
const std::string NO_SE_CERRO =
    " No se pudo cerrar OBS por ventana: OBS siguió en marcha 10 s después de pedirle que se "
    "cerrara";

INSTANTIATE_TEST_SUITE_P(
    Casos, CerrarObs,
    testing::Values(
        // The launched OBS has ended; the user's own runs on and is none of ours.
        CasoCierre{.nombre = "no_activo",
                   .otros = true,
                   .lineas = {" OBS no estaba activo, no es necesario cerrarlo."}},
        CasoCierre{.nombre = "por_ventana",
                   .ventana = true,
                   .otros = true,
                   .lineas = {CERRADO_POR_VENTANA},
                   .se_cierra = true},
        // A box of OBS's own keeps its window open: the close is not said done, and OBS is
        // ended by force, by its handle: the user's own OBS stays.
        CasoCierre{.nombre = "ventana_que_no_se_cierra",
                   .ventana = true,
                   .otros = true,
                   .lineas = {NO_SE_CERRO, " OBS cerrado por proceso (forzado /F)."},
                   .forzado = true,
                   .tiempo = 10s},
        // Where the system can ask a process to end (Linux), an OBS that saves its settings on
        // that request (32.1 and later; an unreadable version is taken for the newest) is asked
        // so before it is forced; an earlier one would lose them, and is forced.
        CasoCierre{.nombre = "obs_32_con_su_senal_de_fin",
                   .ventana = true,
                   .otros = true,
                   .lineas = {NO_SE_CERRO, FIN_PEDIDO},
                   .tiempo = 10s,
                   .version = "OBS Studio - 32.2.2+ds-1+b2",
                   .fin_atendido = true,
                   .fin_pedido = true},
        CasoCierre{.nombre = "version_desconocida_con_su_senal_de_fin",
                   .proceso = true,
                   .lineas = {SIN_VENTANA_PRINCIPAL, FIN_PEDIDO},
                   .fin_atendido = true,
                   .fin_pedido = true},
        CasoCierre{.nombre = "obs_32_0_sin_senal_de_fin",
                   .proceso = true,
                   .lineas = {SIN_VENTANA_PRINCIPAL, " OBS cerrado por proceso (forzado /F)."},
                   .forzado = true,
                   .version = "OBS Studio - 32.0.4",
                   .fin_atendido = true},
        // Without such a request (Windows) the force follows at once.
        CasoCierre{.nombre = "obs_32_sin_peticion_de_fin",
                   .proceso = true,
                   .lineas = {SIN_VENTANA_PRINCIPAL, " OBS cerrado por proceso (forzado /F)."},
                   .forzado = true,
                   .version = "32.2.2.0"},
        CasoCierre{.nombre = "sin_ventana",
                   .proceso = true,
                   .lineas = {SIN_VENTANA_PRINCIPAL, " OBS cerrado por proceso (forzado /F)."},
                   .forzado = true},
        // The termination's answer is read: a refused one is not written as done.
        CasoCierre{.nombre = "forzado_rechazado",
                   .proceso = true,
                   .lineas = {SIN_VENTANA_PRINCIPAL,
                              " No se pudo terminar OBS por proceso (forzado /F)."},
                   .forzado = true,
                   .terminar_falla = true},
        // UIPI drops our messages to an elevated OBS and its termination would be refused: the
        // line says so, and nothing is tried.
        CasoCierre{.nombre = "como_administrador",
                   .ventana = true,
                   .lineas = {" OBS se ejecuta como administrador: este programa no puede "
                              "cerrarlo; queda abierto para que lo cierre el usuario."},
                   .elevado = true},
        // An OBS the program did not launch is asked through its window and never forced.
        CasoCierre{.nombre = "no_lanzado_que_no_se_cierra",
                   .ventana = true,
                   .lineas = {NO_SE_CERRO,
                              " OBS no se termina por la fuerza: no lo abrió este programa."},
                   .tiempo = 10s,
                   .lanzado = false}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

}  // namespace

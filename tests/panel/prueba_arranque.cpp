// The run sequence, whole, on the simulated desktop and Qt's offscreen platform: every way out
// with its exit status and its lines in order. Each case builds and drops its own application
// object inside the sequence, as the program does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplashScreen>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/panel_grabacion_obs.h"
#include "config/idioma.h"
#include "config/registro.h"
#include "obs/cliente_websocket.h"
#include "panel/panel_grabacion.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/comun/servidor_falso.h"

namespace {

using panel_grabacion::PanelGrabacion;

namespace fs = std::filesystem;
using obs::json;

using prueba::CLAVE;
const std::string ESCENA = "Escena_tamborel";
const std::string FUENTE = "Captura de ventana tamborel";

// An OBS that already has the program's scene and its capture source.
void escena_y_fuente(prueba::ObsSimulado& o) {
    o.escenas = {ESCENA};
    prueba::ObsSimulado::Item item;
    item.escena = ESCENA;
    item.fuente = FUENTE;
    item.id = 1;
    o.items = {item};
}

const std::vector<std::string> LINEAS_IDIOMA = {"Idioma del sistema detectado: es_ES",
                                                "Idioma detectado: 'es' guardado en configuración"};

// A Qt box that the sequence showed, and the windows on screen meanwhile.
struct CajaQt {
    QString titulo;
    QString texto;
    QMessageBox::Icon icono = QMessageBox::NoIcon;
    std::vector<std::string> visibles;  // class names of the visible top-level widgets
    QStringList botones;                // as the user reads them, without their '&' marks
    QString detalle;                    // the text under the message
};

// Whether `esperadas` appear in `lineas` in this order, others between them allowed.
bool en_orden(const std::vector<std::string>& lineas, const std::vector<std::string>& esperadas) {
    auto it = lineas.begin();
    for (const auto& e : esperadas) {
        it = std::find(it, lineas.end(), e);
        if (it == lineas.end()) return false;
        ++it;
    }
    return true;
}

std::vector<std::string> visibles() {
    std::vector<std::string> r;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible()) r.push_back(w->metaObject()->className());
    }
    return r;
}

// Filled by the timer that every application object of this program gets at construction.
std::vector<CajaQt> cajas;
bool cerrar_panel = false;
// The system's request to end the program (as SIGTERM), made once from a thread of its own
// as soon as the panel on screen shows a recording, when a test names it.
std::string pedir_fin;

// Every line the splash showed, in order, and the splash as it looked with the line that a
// test asks for (grabbed as that line is set).
std::vector<std::string> mensajes_splash;
std::string mensaje_a_capturar;
QImage captura_splash;
QImage imagen_splash;  // its pixmap, without any line

// Watches the application's widgets for the splash as it is shown, before the preparation
// says anything, and follows its lines from then on.
class VigiaSplash : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        auto* splash = qobject_cast<QSplashScreen*>(objeto);
        if (splash && evento->type() == QEvent::Show && !splash->property("vigilado").toBool()) {
            splash->setProperty("vigilado", true);
            imagen_splash = splash->pixmap().toImage();
            QObject::connect(splash, &QSplashScreen::messageChanged, splash,
                             [splash](const QString& mensaje) {
                                 mensajes_splash.push_back(mensaje.toStdString());
                                 if (mensaje.toStdString() == mensaje_a_capturar) {
                                     captura_splash = splash->grab().toImage();
                                 }
                             });
        }
        return false;
    }
};

// Answers each modal box as the user would, and closes the panel when the test asks for it.
void atender_ventanas() {
    if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        QStringList botones;
        for (const auto* boton : caja->buttons()) botones << boton->text().remove('&');
        cajas.push_back({caja->windowTitle(), caja->text(), caja->icon(), visibles(), botones,
                         caja->informativeText()});
        if (const char* destino = std::getenv("TAMBOREL_CAPTURA_CAJA")) caja->grab().save(destino);
        caja->done(QMessageBox::Ok);
    }
    if (!pedir_fin.empty()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Once the panel shows OBS's recording as its own, as the user sees it.
            auto* panel = dynamic_cast<PanelGrabacion*>(w);
            if (!w->isVisible() || !panel || !panel->esta_grabando()) continue;
            std::thread([peticion = pedir_fin] { simulada::pedir_fin_de_sesion(peticion); })
                .join();
            pedir_fin.clear();
        }
    }
    if (!cerrar_panel) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && dynamic_cast<PanelGrabacion*>(w)) w->close();
    }
}

void instalar_atencion() {
    auto* temporizador = new QTimer(QCoreApplication::instance());
    QObject::connect(temporizador, &QTimer::timeout, &atender_ventanas);
    temporizador->start(20);
    QCoreApplication::instance()->installEventFilter(new VigiaSplash(QCoreApplication::instance()));
}

std::string programa_junto_a_recursos() {
    const fs::path exe = fs::canonical("/proc/self/exe");
    return (exe.parent_path().parent_path().parent_path() / "app" / "tamborel").string();
}

// OBS's main window, of the process launched: the simulated desktop gives the first program it
// launches pid 50001.
simulada::DatosVentana ventana_de_obs() {
    return {.pid = 50001,
            .ejecutable = "obs64.exe",
            .clase = "Qt663QWindowIcon",
            .titulo = "OBS 30.2.0",
            .rect = {0, 0, 1280, 720}};
}

class Arranque : public testing::Test {
  protected:
    static void SetUpTestSuite() { qAddPreRoutine(&instalar_atencion); }

    void SetUp() override {
        simulada::reiniciar();
        cajas.clear();
        cerrar_panel = false;
        pedir_fin.clear();
        mensajes_splash.clear();
        mensaje_a_capturar.clear();
        captura_splash = QImage();
        prueba::escribir_ajustes(carpeta, R"({"contraseña_tamborel": ")" + CLAVE + "\"}");
        simulada::datos_aplicacion(carpeta.string());
        simulada::ruta_ejecutable(programa_junto_a_recursos());
        simulada::agregar_archivo(hechos::RUTA_OBS);
        simulada::al_lanzar([](const simulada::Lanzamiento& l) {
            if (l.programa == hechos::RUTA_OBS) simulada::agregar_ventana(ventana_de_obs());
        });
        simulada::al_cerrar([](plataforma::Ventana v) { simulada::quitar_ventana(v); });
        simulada::puertos_reales();
    }

    // Runs the sequence; the exit status it ended with.
    std::optional<int> ejecutar(std::optional<obs::PuntoAcceso> punto = std::nullopt) {
        static char nombre[] = "tamborel";
        char* argv[] = {nombre, nullptr};
        try {
            // The scan thread's passes would race the sequence's lines on the simulated desktop.
            panel_grabacion_obs::ejecutar(1, argv, PanelGrabacion::Escaneo::ninguno,
                                          punto.value_or(obs_falso.punto()));
        } catch (const simulada::FinDeProceso& fin) {
            return fin.estado;
        }
        return std::nullopt;
    }

    void con_escena_y_fuente() { obs_falso.con_obs(escena_y_fuente); }

    static std::vector<std::string> con_idioma(std::vector<std::string> resto) {
        resto.insert(resto.begin(), LINEAS_IDIOMA.begin(), LINEAS_IDIOMA.end());
        return resto;
    }

    prueba::CarpetaTemporal carpeta{"arranque"};
    prueba::ObsFalso obs_falso;
};

TEST_F(Arranque, SinObsInstaladoSoloAvisaYTerminaConCero) {
    simulada::reiniciar();  // nothing installed
    simulada::datos_aplicacion(carpeta.string());
    simulada::instancia_ocupada();  // the guard would speak if it ran

    EXPECT_EQ(ejecutar(), 0);

    EXPECT_EQ(simulada::salida(), LINEAS_IDIOMA);
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].icono, QMessageBox::Warning);
    EXPECT_EQ(cajas[0].titulo, QString("OBS Studio no instalado"));
    EXPECT_EQ(cajas[0].texto, QString("Instale OBS Studio para usar Tamborel."));
    EXPECT_EQ(cajas[0].visibles, std::vector<std::string>{"QMessageBox"});  // no splash
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_TRUE(simulada::errores().empty());
}

// A second start brings the first one's panel back to the user (restored, raised, focused:
// the user started the program again because they could not find it) and ends with 0.
// Only the panel: not the note it owns, nor another program's window.
TEST_F(Arranque, UnaSegundaInstanciaMuestraElPanelDeLaPrimeraYTerminaConCero) {
    simulada::instancia_ocupada();
    simulada::agregar_proceso(plataforma::proceso_propio(), "tamborel");
    simulada::agregar_ventana(ventana_de_obs());
    const auto nota = simulada::agregar_ventana({.pid = 30000,
                                                 .ejecutable = "tamborel",
                                                 .titulo = "",
                                                 .rect = {660, 900, 1260, 930},
                                                 .con_dueno = true});
    const auto panel = simulada::agregar_ventana({.pid = 30000,
                                                  .ejecutable = "tamborel",
                                                  .titulo = "Grabación OBS",
                                                  .rect = {660, 947, 1260, 1032},
                                                  .minimizada = true});
    EXPECT_EQ(ejecutar(), 0);
    EXPECT_EQ(simulada::salida(),
              con_idioma({" Panel ya está en ejecución. No se crea otra instancia."}));
    EXPECT_EQ(simulada::al_frente(), std::vector<plataforma::Ventana>{panel});
    EXPECT_FALSE(simulada::ventana(panel).minimizada);
    EXPECT_FALSE(simulada::ventana(nota).minimizada);
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_TRUE(cajas.empty());
}

// The first instance has no panel on screen yet (it still prepares OBS): the second says so,
// and ends as before.
TEST_F(Arranque, UnaSegundaInstanciaSinPanelQueMostrarLoDiceYTerminaConCero) {
    simulada::instancia_ocupada();
    simulada::agregar_proceso(plataforma::proceso_propio(), "tamborel");
    EXPECT_EQ(ejecutar(), 0);
    EXPECT_EQ(simulada::salida(),
              con_idioma({" No se encontró la ventana del panel en marcha para mostrarla.",
                          " Panel ya está en ejecución. No se crea otra instancia."}));
    EXPECT_TRUE(simulada::al_frente().empty());
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_TRUE(cajas.empty());
}

// A lock that cannot be made is no other instance: the run says so and goes on to the panel.
TEST_F(Arranque, SinCerrojoDeInstanciaLoDiceYSigueHastaElPanel) {
    simulada::instancia_sin_cerrojo("/run/user/1000/TamborelPanelSingleton.lock: Permiso denegado");
    con_escena_y_fuente();
    cerrar_panel = true;

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_GT(lineas.size(), LINEAS_IDIOMA.size());
    EXPECT_EQ(lineas[LINEAS_IDIOMA.size()],
              " No se pudo crear el cerrojo de instancia, se sigue sin él: "
              "/run/user/1000/TamborelPanelSingleton.lock: Permiso denegado");
    for (const auto& l : lineas) {
        EXPECT_NE(l, " Panel ya está en ejecución. No se crea otra instancia.");
    }
    EXPECT_EQ(lineas.back(), " OBS cerrado correctamente por ventana.");
}

struct CasoSinPantalla {
    const char* nombre;
    bool obs_instalado;
};

class SinPantalla : public Arranque, public testing::WithParamInterface<CasoSinPantalla> {};

TEST_P(SinPantalla, LoDiceAntesDeCrearLaAplicacionYTerminaConUno) {
    if (!GetParam().obs_instalado) {
        simulada::reiniciar();
        simulada::datos_aplicacion(carpeta.string());
    }
    simulada::pantalla_disponible(false);
    EXPECT_EQ(ejecutar(), 1);
    EXPECT_EQ(simulada::salida(),
              con_idioma({" No hay pantalla disponible: no se puede mostrar la interfaz."}));
    EXPECT_TRUE(cajas.empty());
}

INSTANTIATE_TEST_SUITE_P(Casos, SinPantalla,
                         testing::Values(CasoSinPantalla{"con_obs", true},
                                         CasoSinPantalla{"sin_obs", false}),
                         [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(Arranque, SinClienteCierraElObsLanzadoYTerminaConUno) {
    simulada::puertos_reales(false);
    bool splash_durante_la_espera = false;
    simulada::al_dormir([&](std::chrono::milliseconds) {
        for (const auto& c : visibles()) splash_durante_la_espera |= c == "QSplashScreen";
    });

    EXPECT_EQ(ejecutar(), 1);

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_TRUE(en_orden(lineas, {" OBS no levantó el WebSocket después de esperar.",
                                  " OBS no preparado. Abortando antes de ajustar PiP.",
                                  " OBS cerrado correctamente por ventana."}));
    EXPECT_TRUE(splash_durante_la_espera);
    EXPECT_EQ(simulada::lanzamientos().size(), 1u);
    EXPECT_EQ(simulada::cierres().size(), 1u);  // the OBS launched, through its window
    EXPECT_TRUE(simulada::terminados().empty());
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].titulo, QString("Tamborel no pudo conectar con OBS"));
}

// Every way the preparation fails to reach the OBS it launched says why on screen and what to
// do, in the user's language; that OBS is closed, and the run ends with status 1.
struct CasoSinConexion {
    const char* nombre;
    const char* locale;
    enum { sin_respuesta, puerto_ocupado, contrasena, modo_seguro } como;
    const char* titulo;
    const char* comienzo;  // of the box's text
};

void PrintTo(const CasoSinConexion& caso, std::ostream* os) { *os << caso.nombre; }

class SinConexion : public Arranque, public testing::WithParamInterface<CasoSinConexion> {};

TEST_P(SinConexion, LaCajaDiceLaCausaYQueHacerYSeCierraElObsLanzado) {
    const CasoSinConexion& caso = GetParam();
    simulada::locale(std::string(caso.locale));
    con_escena_y_fuente();
    // OBS's log, written by the OBS launched as it starts.
    const std::string linea_registro =
        caso.como == CasoSinConexion::puerto_ocupado
            ? "10:00:01.000: [obs-websocket] [WebSocketServer::Start] Listen failed: Address "
              "already in use\n"
            : caso.como == CasoSinConexion::modo_seguro ? "10:00:00.100: Safe Mode enabled.\n"
                                                        : "10:00:00.100: OBS 29.0.2\n";
    const fs::path registros = carpeta / hechos::CARPETA_OBS / "logs";
    fs::create_directories(registros);
    std::ofstream(registros / "2026-12-20 09-00-00.txt") << linea_registro;
    prueba::ObsFalso rechaza({.cerrar_al_identificar = 4009});
    if (caso.como != CasoSinConexion::contrasena) simulada::puertos_reales(false);

    EXPECT_EQ(ejecutar(rechaza.punto()), 1);

    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].icono, QMessageBox::Warning);
    EXPECT_EQ(cajas[0].titulo.toStdString(), caso.titulo);
    EXPECT_TRUE(cajas[0].texto.startsWith(QString::fromUtf8(caso.comienzo)))
        << cajas[0].texto.toStdString();
    EXPECT_EQ(cajas[0].visibles, std::vector<std::string>{"QMessageBox"});  // no splash over it
    EXPECT_EQ(simulada::salida().back(), " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(simulada::cierres().size(), 1u);
    EXPECT_TRUE(simulada::terminados().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SinConexion,
    testing::Values(
        CasoSinConexion{"sin_respuesta", "es_ES", CasoSinConexion::sin_respuesta,
                        "Tamborel no pudo conectar con OBS",
                        "El servidor WebSocket de OBS no respondió a tiempo."},
        CasoSinConexion{"puerto_ocupado", "es_ES", CasoSinConexion::puerto_ocupado,
                        "Tamborel no pudo conectar con OBS", "Otro programa usa el puerto "},
        CasoSinConexion{"contrasena", "es_ES", CasoSinConexion::contrasena,
                        "Tamborel no pudo conectar con OBS",
                        "El servidor WebSocket que responde en el puerto "},
        CasoSinConexion{"modo_seguro", "es_ES", CasoSinConexion::modo_seguro,
                        "Tamborel no pudo conectar con OBS",
                        "OBS se abrió en modo seguro, sin su servidor WebSocket."},
        CasoSinConexion{"puerto_ocupado_en_ingles", "en_US", CasoSinConexion::puerto_ocupado,
                        "Tamborel could not connect to OBS", "Another program is using port "},
        CasoSinConexion{"contrasena_en_ingles", "en_US", CasoSinConexion::contrasena,
                        "Tamborel could not connect to OBS",
                        "The WebSocket server that answers on port "}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

TEST_F(Arranque, LaPrimeraConfiguracionTerminaConCeroSinPanel) {
    bool splash_bajo_el_aviso = false;
    simulada::al_mostrar([&](const simulada::Cuadro&) {
        for (const auto& c : visibles()) splash_bajo_el_aviso |= c == "QSplashScreen";
    });

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(lineas.back(),
              " Primera configuración completada. Cerrar programa y volver a abrir para flujo "
              "normal.");
    EXPECT_EQ(simulada::cuadros().size(), 1u);
    EXPECT_TRUE(splash_bajo_el_aviso);
    EXPECT_EQ(simulada::direcciones_abiertas().size(), 1u);
    EXPECT_TRUE(cajas.empty());
}

TEST_F(Arranque, ElPanelQueNoConectaTerminaConUnoYCierraObs) {
    con_escena_y_fuente();
    // The preparation is done once the item list is answered: from then on OBS's port is shut.
    obs_falso.interceptar(
        [](const std::string& tipo, const json&) -> std::optional<prueba::Respuesta> {
            if (tipo == "GetSceneItemList") simulada::puertos_reales(false);
            return std::nullopt;
        });

    EXPECT_EQ(ejecutar(), 1);

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2], "Panel abortado: No se pudo conectar con OBS WebSocket");
    EXPECT_EQ(lineas.back(), " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(simulada::cierres().size(), 1u);
}

TEST_F(Arranque, ElPanelCerradoPorElUsuarioTerminaConCeroYCierraObs) {
    con_escena_y_fuente();
    cerrar_panel = true;
    simulada::al_cerrar([](plataforma::Ventana v) { simulada::quitar_ventana(v); });

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas.back(), " OBS cerrado correctamente por ventana.");
    for (const auto& l : lineas) EXPECT_FALSE(l.starts_with("Panel abortado")) << l;
    EXPECT_EQ(obs_falso.servidor().peticiones().back().tipo, "GetRecordStatus");
}

// The system ends the program while OBS records (a log-out, a shutdown: SIGTERM, and its
// like on Windows): the panel closes as by its button, on its own thread, so the recording is
// stopped and saved before OBS is closed, and the run ends with status 0.
TEST_F(Arranque, ElFinDeLaSesionCierraElPanelComoSuBotonYCierraObs) {
    obs_falso.con_obs([](prueba::ObsSimulado& o) {
        escena_y_fuente(o);
        o.grabando = true;
    });
    pedir_fin = "SIGTERM";

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    const auto pedido =
        std::find(lineas.begin(), lineas.end(),
                  " El sistema pide terminar (SIGTERM): se cierra el panel.");
    ASSERT_NE(pedido, lineas.end());
    EXPECT_EQ(lineas.back(), " OBS cerrado correctamente por ventana.");
    for (const auto& l : lineas) EXPECT_FALSE(l.starts_with("Panel abortado")) << l;
    std::vector<std::string> tipos;
    for (const auto& p : obs_falso.servidor().peticiones()) tipos.push_back(p.tipo);
    EXPECT_NE(std::find(tipos.begin(), tipos.end(), "StopRecord"), tipos.end());
    EXPECT_FALSE(obs_falso.copia().grabando);
    EXPECT_EQ(simulada::cierres().size(), 1u);  // OBS, asked through its window
}

TEST_F(Arranque, SiObsYaSeFueAlCerrarElPanelSoloLoDice) {
    con_escena_y_fuente();
    cerrar_panel = true;
    simulada::al_lanzar(nullptr);  // an OBS that is not there for the final step

    EXPECT_EQ(ejecutar(), 0);
    EXPECT_EQ(simulada::salida().back(), " OBS no estaba activo, no es necesario cerrarlo.");
}

TEST_F(Arranque, UnLanzamientoFallidoTerminaConUnoSinEsperarElPuerto) {
    simulada::lanzar_falla();
    EXPECT_EQ(ejecutar(), 1);
    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_TRUE(lineas[lineas.size() - 2].starts_with(" No se pudo lanzar OBS: "))
        << lineas[lineas.size() - 2];
    EXPECT_EQ(lineas.back(), " OBS no preparado. Abortando antes de ajustar PiP.");
    EXPECT_EQ(simulada::tiempo(), std::chrono::milliseconds(0));
}

// OBS launched as a process without a window, whose forced termination cannot be run.
TEST_F(Arranque, LaPrimeraConfiguracionQueNoCierraObsTerminaConUno) {
    simulada::al_lanzar([](const simulada::Lanzamiento& l) {
        // The launched pid: the first the simulated desktop gives.
        if (l.programa == hechos::RUTA_OBS) simulada::agregar_proceso(50001, "obs64.exe");
    });
    simulada::al_terminar([](plataforma::Pid) {
        throw plataforma::ErrorPlataforma("no se pudo terminar el proceso");
    });
    EXPECT_EQ(ejecutar(), 1);
    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    // Closed once more after the failure, with the same outcome.
    EXPECT_TRUE(en_orden(lineas, {" No se pudo cerrar OBS: no se pudo terminar el proceso",
                                  " OBS no preparado. Abortando antes de ajustar PiP.",
                                  " No se pudo cerrar OBS: no se pudo terminar el proceso"}));
    EXPECT_TRUE(simulada::cuadros().empty());
    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_TRUE(cajas[0].texto.startsWith("No se pudo cerrar OBS tras la primera configuración"))
        << cajas[0].texto.toStdString();
}

// A settings file without a password that cannot take one: the password that this run wrote
// into OBS's settings reaches the panel's client and the scanner's, so the panel is whole.
TEST_F(Arranque, LaContrasenaQueNoSePudoGuardarLlegaAlPanelYAlEscaner) {
    const fs::path ajustes = carpeta / "TamborelCore" / "configuracion_tamborel.json";
    std::ofstream(ajustes, std::ios::binary) << R"({"idioma_sistema": "es"})";
    fs::permissions(ajustes, fs::perms::owner_read);
    fs::create_directories(carpeta / "obs-studio" / "plugin_config" / "obs-websocket");
    const fs::path config_json =
        carpeta / "obs-studio" / "plugin_config" / "obs-websocket" / "config.json";
    std::ofstream(config_json) << "{}";
    // OBS takes its password from its settings when it starts, as the real one does.
    obs_falso.quitar();
    bool lanzado = false;
    simulada::al_lanzar([&](const simulada::Lanzamiento& l) {
        if (l.programa != hechos::RUTA_OBS) return;
        std::ifstream f(config_json);
        const auto clave = json::parse(f).value("server_password", "");
        obs_falso.volver({.password = clave});
        obs_falso.con_obs(escena_y_fuente);
        lanzado = true;
        simulada::agregar_ventana(ventana_de_obs());
    });
    cerrar_panel = true;

    EXPECT_EQ(ejecutar(), 0);
    fs::permissions(ajustes, fs::perms::owner_all);

    const auto lineas = simulada::salida();
    for (const auto& l : lineas) {
        EXPECT_FALSE(l.starts_with("Error al conectar con OBS desde ControlOBS")) << l;
        EXPECT_FALSE(l.starts_with(" No se pudo cerrar PiP")) << l;
    }
    ASSERT_TRUE(lanzado);
    // The panel asked for the record status over its own client.
    EXPECT_EQ(obs_falso.servidor().peticiones().back().tipo, "GetRecordStatus");
}

// The run's log file, in the user's log folder: every line of the run, both streams, in the
// order written, and no password, neither the one the settings hold nor the one OBS's
// WebSocket settings were given.
void comprobar_registro(const fs::path& carpeta_ajustes) {
    const auto ruta = registro::ruta_actual();
    ASSERT_TRUE(ruta);
    std::ifstream archivo(*ruta, std::ios::binary);
    const std::string texto((std::istreambuf_iterator<char>(archivo)), {});
    std::string esperado;
    for (const auto& l : simulada::registro()) esperado += l.texto + "\n";
    EXPECT_EQ(texto, esperado);
    EXPECT_GT(simulada::registro().size(), 5u);
    std::vector<std::string> claves = {CLAVE};
    const fs::path config_json =
        carpeta_ajustes / "obs-studio" / "plugin_config" / "obs-websocket" / "config.json";
    if (fs::exists(config_json)) {
        std::ifstream f(config_json);
        claves.push_back(json::parse(f).value("server_password", ""));
    }
    for (const auto& clave : claves) {
        if (clave.empty()) continue;
        EXPECT_EQ(texto.find(clave), std::string::npos) << "the log holds a password";
    }
}

TEST_F(Arranque, ElRegistroDelPanelTieneSusLineasYNingunaContrasena) {
    simulada::carpeta_registros((carpeta / "logs").string());
    con_escena_y_fuente();
    cerrar_panel = true;
    EXPECT_EQ(ejecutar(), 0);
    comprobar_registro(carpeta);
}

TEST_F(Arranque, ElRegistroDeLaPrimeraConfiguracionNoTieneLaContrasenaNueva) {
    simulada::carpeta_registros((carpeta / "logs").string());
    EXPECT_EQ(ejecutar(), 0);
    comprobar_registro(carpeta);
}

// The user's OBS already runs: no second one, and it is still running when the panel closes.
TEST_F(Arranque, ConObsYaAbiertoElPanelLoUsaYLoDejaAbierto) {
    con_escena_y_fuente();
    simulada::agregar_ventana(ventana_de_obs());
    cerrar_panel = true;

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas.back(), " OBS ya estaba abierto antes de Tamborel: se deja abierto.");
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::terminados().empty());
    EXPECT_EQ(obs_falso.servidor().peticiones().back().tipo, "GetRecordStatus");
    EXPECT_TRUE(cajas.empty());
}

struct CasoAjeno {
    const char* nombre;
    const char* idioma;  // the locale
    QString titulo;
    QString texto;
    QString boton;  // Qt's own, in the same language
    QString registro;  // the line that names the run's log file
};

class ObsAjeno : public Arranque, public testing::WithParamInterface<CasoAjeno> {};

// The user's OBS runs with a server that refuses the program: a box in the user's language,
// over no splash, and status 1; that OBS is neither touched nor joined by another.
TEST_P(ObsAjeno, ConOtraContrasenaAvisaYTerminaConUno) {
    simulada::locale(std::string(GetParam().idioma));
    std::ofstream(carpeta / "TamborelCore" / "configuracion_tamborel.json", std::ios::binary)
        << R"({"contraseña_tamborel": "clave-que-ese-obs-no-conoce"})";
    con_escena_y_fuente();
    simulada::agregar_ventana(ventana_de_obs());
    simulada::carpeta_registros((carpeta / "logs").string());

    EXPECT_EQ(ejecutar(), 1);

    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].icono, QMessageBox::Warning);
    EXPECT_EQ(cajas[0].titulo, GetParam().titulo);
    EXPECT_EQ(cajas[0].texto, GetParam().texto);
    // The box names this run's log file, which is there and holds the run's last line.
    const auto registro = registro::ruta_actual();
    ASSERT_TRUE(registro);
    EXPECT_EQ(cajas[0].detalle, GetParam().registro + QString::fromStdString(*registro));
    std::ifstream archivo(*registro, std::ios::binary);
    const std::string lineas((std::istreambuf_iterator<char>(archivo)), {});
    EXPECT_NE(lineas.find(" OBS no preparado. Abortando antes de ajustar PiP.\n"), std::string::npos);
    EXPECT_EQ(cajas[0].visibles, std::vector<std::string>{"QMessageBox"});
    EXPECT_EQ(cajas[0].botones, QStringList{GetParam().boton});
    EXPECT_EQ(simulada::salida().back(), " OBS no preparado. Abortando antes de ajustar PiP.");
    EXPECT_TRUE(simulada::lanzamientos().empty());
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::terminados().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ObsAjeno,
    testing::Values(CasoAjeno{"espanol", "es_MX", "OBS Studio ya está abierto",
                              "OBS Studio está abierto con otra configuración de WebSocket.\n\n"
                              "Cierre OBS Studio antes de iniciar Tamborel.",
                              "Aceptar", "El registro de esta ejecución está en:\n"},
                    CasoAjeno{"ingles", "en_US", "OBS Studio is already open",
                              "OBS Studio is open with other WebSocket settings.\n\n"
                              "Please close OBS Studio before starting Tamborel.",
                              "OK", "This run's log is in:\n"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// ---- The splash's line while OBS is prepared ----------------------------------------------

struct CasoSplash {
    const char* nombre;
    const char* locale;
    enum { normal, primera_configuracion, sin_puerto } obs;
    int estado;
    std::vector<std::string> mensajes;
};

std::vector<std::string> esperas_de_puerto(int hasta) {
    std::vector<std::string> r;
    for (int i = 1; i <= hasta; ++i) {
        r.push_back("Esperando a OBS… (intento " + std::to_string(i) + " de 30)");
    }
    return r;
}

std::vector<std::string> junto(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class LineaDelSplash : public Arranque, public testing::WithParamInterface<CasoSplash> {};

TEST_P(LineaDelSplash, UnaLineaPorEtapaEnElIdiomaDelUsuario) {
    const auto& caso = GetParam();
    simulada::locale(caso.locale);
    switch (caso.obs) {
        case CasoSplash::normal:
            con_escena_y_fuente();
            cerrar_panel = true;
            break;
        case CasoSplash::primera_configuracion:
            break;
        case CasoSplash::sin_puerto:
            simulada::puertos_reales(false);
            mensaje_a_capturar = "Esperando a OBS… (intento 3 de 30)";
            break;
    }

    EXPECT_EQ(ejecutar(), caso.estado);

    EXPECT_EQ(mensajes_splash, caso.mensajes);
    if (mensaje_a_capturar.empty()) return;
    ASSERT_FALSE(captura_splash.isNull());
    if (const char* destino = std::getenv("TAMBOREL_CAPTURA_SPLASH")) {
        EXPECT_TRUE(captura_splash.save(destino)) << destino;
    }
    // The line lies at the splash's foot: the picture above it is the bare image's.
    ASSERT_EQ(captura_splash.size(), imagen_splash.size());
    const QImage con_linea = captura_splash.convertToFormat(QImage::Format_ARGB32);
    const QImage sin_linea = imagen_splash.convertToFormat(QImage::Format_ARGB32);
    int distintos_arriba = 0;
    int distintos_abajo = 0;
    const int pie = con_linea.height() - 30;
    for (int y = 0; y < con_linea.height(); ++y) {
        for (int x = 0; x < con_linea.width(); ++x) {
            if (con_linea.pixel(x, y) == sin_linea.pixel(x, y)) continue;
            (y < pie ? distintos_arriba : distintos_abajo) += 1;
        }
    }
    EXPECT_EQ(distintos_arriba, 0);
    EXPECT_GT(distintos_abajo, 50);
}

const std::vector<std::string> ANTES_DEL_PUERTO = {"Configurando OBS…", "Abriendo OBS…"};

INSTANTIATE_TEST_SUITE_P(
    Casos, LineaDelSplash,
    testing::Values(
        CasoSplash{"normal", "es_ES", CasoSplash::normal, 0,
                   junto(ANTES_DEL_PUERTO,
                         {"Esperando a OBS… (intento 1 de 30)",
                          "OBS se está cargando… (intento 1 de 20)", "Preparando la escena…"})},
        CasoSplash{"normal_en",
                   "en_US",
                   CasoSplash::normal,
                   0,
                   {"Configuring OBS…", "Starting OBS…", "Waiting for OBS… (try 1 of 30)",
                    "OBS is loading… (try 1 of 20)", "Preparing the scene…"}},
        CasoSplash{
            "primera_configuracion", "es_ES", CasoSplash::primera_configuracion, 0,
            junto(ANTES_DEL_PUERTO,
                  {"Esperando a OBS… (intento 1 de 30)", "OBS se está cargando… (intento 1 de 20)",
                   "Preparando la escena…", "Primera configuración: cerrando OBS…",
                   "Abriendo el vídeo de configuración…"})},
        CasoSplash{"sin_puerto", "es_ES", CasoSplash::sin_puerto, 1,
                   junto(ANTES_DEL_PUERTO, esperas_de_puerto(30))}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

QSplashScreen* splash_visible() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* s = qobject_cast<QSplashScreen*>(w); s && s->isVisible()) return s;
    }
    return nullptr;
}

void enviar_raton(QWidget* w, QEvent::Type tipo, QPoint local, Qt::MouseButton boton,
                  Qt::MouseButtons botones) {
    QMouseEvent e(tipo, QPointF(local), QPointF(w->mapToGlobal(local)), boton, botones,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Runs `f` on the GUI thread and waits for it, from the preparation's thread: it comes back
// only while the GUI thread runs its event loop.
template <class F>
void en_hilo_grafico(F&& f) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(f),
                              Qt::BlockingQueuedConnection);
}

// The preparation runs off the GUI thread: at each of its pauses the GUI thread takes the user's
// clicks and drags. A click leaves the splash up; a drag moves it.
TEST_F(Arranque, ElSplashSigueVivoYSeArrastraMientrasSePreparaObs) {
    simulada::puertos_reales(false);
    int pausas = 0;
    int pausas_sin_splash = 0;
    int pausas_en_hilo_grafico = 0;
    int movidas = 0;
    simulada::al_dormir([&](std::chrono::milliseconds) {
        ++pausas;
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++pausas_en_hilo_grafico;
            return;
        }
        en_hilo_grafico([&] {
            QSplashScreen* splash = splash_visible();
            if (!splash) {
                ++pausas_sin_splash;
                return;
            }
            const QPoint antes = splash->pos();
            const QPoint centro = splash->rect().center();
            enviar_raton(splash, QEvent::MouseButtonPress, centro, Qt::LeftButton, Qt::LeftButton);
            enviar_raton(splash, QEvent::MouseMove, centro + QPoint(7, 5), Qt::NoButton,
                         Qt::LeftButton);
            enviar_raton(splash, QEvent::MouseButtonRelease, centro + QPoint(7, 5),
                         Qt::LeftButton, Qt::NoButton);
            if (splash->isVisible() && splash->pos() == antes + QPoint(7, 5)) ++movidas;
        });
    });

    EXPECT_EQ(ejecutar(), 1);

    EXPECT_GE(pausas, 30);  // the port wait's 30 pauses at least
    EXPECT_EQ(pausas_en_hilo_grafico, 0);
    EXPECT_EQ(pausas_sin_splash, 0);
    EXPECT_EQ(movidas, pausas);    // The failure's cause, where OBS was waited for and that a new start may help, for whoever
    // reads standard error; standard output's lines stay as they were.
    EXPECT_EQ(simulada::errores(),
              std::vector<std::string>{"El servidor WebSocket de OBS no respondió en 127.0.0.1:" +
                                       std::to_string(obs_falso.puerto()) +
                                       ". (volver a intentarlo puede servir)"});
}

}  // namespace

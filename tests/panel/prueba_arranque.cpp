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
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/panel_grabacion_obs.h"
#include "config/idioma.h"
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
};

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
        cajas.push_back({caja->windowTitle(), caja->text(), caja->icon(), visibles(), botones});
        caja->done(QMessageBox::Ok);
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
    std::optional<int> ejecutar() {
        static char nombre[] = "tamborel";
        char* argv[] = {nombre, nullptr};
        try {
            // The scan thread's passes would race the sequence's lines on the simulated desktop.
            panel_grabacion_obs::ejecutar(1, argv, PanelGrabacion::Escaneo::ninguno,
                                          obs_falso.punto());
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

TEST_F(Arranque, UnaSegundaInstanciaLoDiceYTerminaConCero) {
    simulada::instancia_ocupada();
    EXPECT_EQ(ejecutar(), 0);
    EXPECT_EQ(simulada::salida(),
              con_idioma({" Panel ya está en ejecución. No se crea otra instancia."}));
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
    // The test's OBS had never run: its server was off, and is off again once OBS is closed.
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(lineas.back(), " Servidor WebSocket de OBS apagado de nuevo, como estaba.");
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

TEST_F(Arranque, SinClienteTerminaConUnoYDejaObsAbierto) {
    simulada::puertos_reales(false);
    bool splash_durante_la_espera = false;
    simulada::al_dormir([&](std::chrono::milliseconds) {
        for (const auto& c : visibles()) splash_durante_la_espera |= c == "QSplashScreen";
    });

    EXPECT_EQ(ejecutar(), 1);

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS no levantó el WebSocket después de esperar.");
    EXPECT_EQ(lineas.back(), " OBS no preparado. Abortando antes de ajustar PiP.");
    EXPECT_TRUE(splash_durante_la_espera);
    EXPECT_EQ(simulada::lanzamientos().size(), 1u);
    EXPECT_TRUE(simulada::cierres().empty());
    EXPECT_TRUE(simulada::terminados().empty());
}

TEST_F(Arranque, LaPrimeraConfiguracionTerminaConCeroSinPanel) {
    bool splash_bajo_el_aviso = false;
    simulada::al_mostrar([&](const simulada::Cuadro&) {
        for (const auto& c : visibles()) splash_bajo_el_aviso |= c == "QSplashScreen";
    });

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 3], " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(lineas[lineas.size() - 2],
              " Servidor WebSocket de OBS apagado de nuevo, como estaba.");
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
    EXPECT_EQ(lineas[lineas.size() - 3], "Panel abortado: No se pudo conectar con OBS WebSocket");
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(lineas.back(), " Servidor WebSocket de OBS apagado de nuevo, como estaba.");
    EXPECT_EQ(simulada::cierres().size(), 1u);
}

TEST_F(Arranque, ElPanelCerradoPorElUsuarioTerminaConCeroYCierraObs) {
    con_escena_y_fuente();
    cerrar_panel = true;
    simulada::al_cerrar([](plataforma::Ventana v) { simulada::quitar_ventana(v); });

    EXPECT_EQ(ejecutar(), 0);

    const auto lineas = simulada::salida();
    ASSERT_FALSE(lineas.empty());
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS cerrado correctamente por ventana.");
    EXPECT_EQ(lineas.back(), " Servidor WebSocket de OBS apagado de nuevo, como estaba.");
    for (const auto& l : lineas) EXPECT_FALSE(l.starts_with("Panel abortado")) << l;
    EXPECT_EQ(obs_falso.servidor().peticiones().back().tipo, "GetRecordStatus");
}

TEST_F(Arranque, SiObsYaSeFueAlCerrarElPanelSoloLoDice) {
    con_escena_y_fuente();
    cerrar_panel = true;
    simulada::al_lanzar(nullptr);  // an OBS that is not there for the final step

    EXPECT_EQ(ejecutar(), 0);
    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2], " OBS no estaba activo, no es necesario cerrarlo.");
    // Its server's settings are the server's state then: off again, as it was before.
    EXPECT_EQ(lineas.back(), " Servidor WebSocket de OBS apagado de nuevo, como estaba.");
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
        if (l.programa == hechos::RUTA_OBS) simulada::agregar_proceso(4242, "obs64.exe");
    });
    simulada::al_terminar([](const std::string&) {
        throw plataforma::ErrorPlataforma("no se pudo ejecutar taskkill");
    });
    EXPECT_EQ(ejecutar(), 1);
    const auto lineas = simulada::salida();
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2], " No se pudo cerrar OBS: no se pudo ejecutar taskkill");
    EXPECT_EQ(lineas.back(), " OBS no preparado. Abortando antes de ajustar PiP.");
    EXPECT_TRUE(simulada::cuadros().empty());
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

    EXPECT_EQ(ejecutar(), 1);

    ASSERT_EQ(cajas.size(), 1u);
    EXPECT_EQ(cajas[0].icono, QMessageBox::Warning);
    EXPECT_EQ(cajas[0].titulo, GetParam().titulo);
    EXPECT_EQ(cajas[0].texto, GetParam().texto);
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
                              "Aceptar"},
                    CasoAjeno{"ingles", "en_US", "OBS Studio is already open",
                              "OBS Studio is open with other WebSocket settings.\n\n"
                              "Please close OBS Studio before starting Tamborel.",
                              "OK"}),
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
                   "Abriendo el video de configuración…"})},
        CasoSplash{"sin_puerto", "es_ES", CasoSplash::sin_puerto, 1,
                   junto(ANTES_DEL_PUERTO, esperas_de_puerto(30))}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// The stages' repaints let the user's clicks through to the splash: it stays up all the same.
TEST_F(Arranque, UnClicNoQuitaElSplashMientrasSePreparaObs) {
    simulada::puertos_reales(false);
    int pausas = 0;
    int pausas_sin_splash = 0;
    simulada::al_dormir([&](std::chrono::milliseconds) {
        QSplashScreen* splash = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* s = qobject_cast<QSplashScreen*>(w); s && s->isVisible()) splash = s;
        }
        ++pausas;
        if (!splash) {
            ++pausas_sin_splash;
            return;
        }
        const QPoint centro = splash->rect().center();
        QMouseEvent clic(QEvent::MouseButtonPress, QPointF(centro),
                         QPointF(splash->mapToGlobal(centro)), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::postEvent(splash, clic.clone());  // delivered by the next stage's repaint
    });

    EXPECT_EQ(ejecutar(), 1);

    EXPECT_GT(pausas, 30);
    EXPECT_EQ(pausas_sin_splash, 0);
}

}  // namespace

// The program under faults, against real OBS 29 under Xvfb + openbox, each case with an OBS
// configuration folder of its own (HOME and XDG_CONFIG_HOME of the program's run), all inside
// the bed's PID namespace: OBS killed while recording and right after its port answered, OBS
// whose settings lack the server's section, OBS already running with the program's password,
// with another or with its server off, and the settings folder read-only or on a full disk.
// Every process started here is stopped by its pid.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "obs/ciclo_obs.h"
#include "obs/cliente_websocket.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/fallos/programa_en_marcha.h"

namespace {

using namespace en_marcha;
using obs::json;
using plataforma::Ventana;

const std::string ESPANOL = "Idioma del sistema detectado: es_ES";
const std::string GUARDADO = "Idioma detectado: 'es' guardado en configuración";
const std::string NO_PREPARADO = " OBS no preparado. Abortando antes de ajustar PiP.";
const std::string PANEL = "Grabación OBS";
// The box of a preparation that could not reach the OBS it launched.
const std::string SIN_CONEXION = "Tamborel no pudo conectar con OBS";
const std::string AJUSTES = "TamborelCore/configuracion_tamborel.json";
// As OBS 29.0.2 leaves it once it has run (its last version, 29 << 24 | 2, written with it): a
// later OBS copies it into its own user.ini, first-run mark and all, and opens no wizard.
const std::string OBS_29 = "[General]\nFirstRun=true\nLastVersion=486539266\n\n";
// How OBS 29 leaves its settings once it has run: the server section there, the server off.
const std::string SERVIDOR_APAGADO = OBS_29 + "[OBSWebSocket]\nServerEnabled=false\n";

bool puerto_abierto() {
    return plataforma::probar_puerto("127.0.0.1", 4455, std::chrono::milliseconds(500));
}

// The folders and stand-ins of the whole run, shared by every suite below.
class Fallos : public testing::Test {
  public:
    static void preparar() {
        if (!std::getenv("DISPLAY") || !std::getenv("XDG_CONFIG_HOME")) return;
        carpeta_trabajo.emplace("tamborel-fallos");
        trabajo = *carpeta_trabajo;
        procesos_prueba::preparar_entorno(trabajo, "exit 0");
        // The single-instance lock of these runs, apart from any other checkout's.
        setenv("XDG_RUNTIME_DIR", trabajo.c_str(), 1);
        const fs::path aqui = fs::canonical("/proc/self/exe").parent_path();
        programa = (aqui.parent_path().parent_path().parent_path() / "app" / "tamborel").string();
        // A PiP window stand-in (always on top, as a PiP window is) owned by a process named as
        // the browser: the stand-in window program under Chromium's executable name, in a
        // folder outside PATH.
        fs::create_directories(trabajo / "suplente");
        fs::copy_file(aqui.parent_path() / "escritorio" / "ventana_prueba",
                      trabajo / "suplente" / "chromium");
    }
    static void limpiar() { carpeta_trabajo.reset(); }

  protected:
    void SetUp() override {
        if (trabajo.empty()) GTEST_SKIP() << "sin DISPLAY o sin el banco";
        ASSERT_TRUE(sin_obs()) << "un OBS del caso anterior no terminó";
        ASSERT_FALSE(puerto_abierto()) << "el puerto 4455 ya está ocupado";
    }
    // Ends what is left of this namespace's OBS and waits until none is left, not even one
    // still ending: OBS counts the "@/com/obsproject" sockets of every OBS of its network
    // namespace at its start, and with one of a closing OBS still there it stops at its
    // "already running" box instead of starting.
    static bool sin_obs() {
        matar(pids_de("obs"));
        return esperar_que(
            [] { return leer("/proc/net/unix").find("@/com/obsproject") == std::string::npos; },
            20s, 100ms);
    }
    // What a case leaves running (OBS, the stand-in), stopped by pid in our namespace. An OBS
    // that was asked to close gets the time to save its settings first: one killed while it
    // writes them leaves the next case a global.ini without its server section.
    void TearDown() override {
        esperar_que([] { return pids_de("obs").empty(); }, 20s, 200ms);
        for (const char* nombre : {"obs", "chromium"}) matar(pids_de(nombre));
    }

    // A fresh HOME whose OBS configuration holds `global_ini`.
    static fs::path casa_nueva(const std::string& nombre, const std::string& global_ini) {
        const fs::path casa = trabajo / nombre;
        fs::create_directories(casa / ".config" / "obs-studio");
        std::ofstream(casa / ".config" / "obs-studio" / "global.ini") << global_ini;
        return casa;
    }
    // The program (after `prefijo`, e.g. a mount namespace of its own) with that HOME.
    static std::vector<std::string> orden(const fs::path& casa,
                                          std::vector<std::string> prefijo = {}) {
        std::vector<std::string> r{"env", "HOME=" + casa.string(),
                                   "XDG_CONFIG_HOME=" + (casa / ".config").string()};
        r.insert(r.end(), prefijo.begin(), prefijo.end());
        r.push_back(programa);
        return r;
    }
    static std::string clave_en(const fs::path& casa) {
        return json::parse(leer(casa / ".config" / AJUSTES)).value("contraseña_tamborel", "");
    }
    // A HOME through its first configuration (scene and input made, OBS closed), once.
    static fs::path configurada() {
        static std::optional<fs::path> hecha;
        if (hecha) return *hecha;
        hecha = fs::path();
        const fs::path casa = casa_nueva("configurada", SERVIDOR_APAGADO);
        Ejecucion p(orden(casa), trabajo / "primera.err");
        const auto caja = esperar_ventana("Tamborel - Activación PiP", 180s);
        if (!caja) {
            ADD_FAILURE() << "sin primera configuración:\n"
                          << p.texto() << procesos_prueba::conservar_fallo("sin la caja");
            return *hecha;
        }
        plataforma::cerrar_ventana(*caja);
        if (p.esperar(60s) != 0) {
            ADD_FAILURE() << "la primera configuración no terminó con 0:\n" << p.texto();
            return *hecha;
        }
        esperar_que([] { return pids_de("obs").empty(); }, 20s);
        if (!sin_obs()) ADD_FAILURE() << "el OBS de la primera configuración no terminó";
        *hecha = casa;
        return casa;
    }

    // The PiP stand-in, always on top, 480x270 at (1400, 700); its output in this file.
    static Ejecucion suplente_pip(const std::string& salida) {
        return Ejecucion(
            {(trabajo / "suplente" / "chromium").string(), "--titulo", "Picture in picture",
             "--encima", "--tam", "480x270", "--pos", "1400,700"},
            trabajo / salida);
    }
    static bool grabando(obs::ClienteWebSocket& c) {
        return c.peticion("GetRecordStatus").value("outputActive", false);
    }

    static inline std::optional<prueba::CarpetaTemporal> carpeta_trabajo;
    static inline fs::path trabajo;
    static inline std::string programa;
};

class EntornoFallos : public testing::Environment {
    void SetUp() override { Fallos::preparar(); }
    void TearDown() override { Fallos::limpiar(); }
};
const auto* const ENTORNO = testing::AddGlobalTestEnvironment(new EntornoFallos);

void clic(Ventana v, int x, int y) {
    Ejecucion e({"xdotool", "mousemove", "--window", std::to_string(v), std::to_string(x),
                 std::to_string(y), "click", "1"},
                "/dev/null");
    e.esperar(20s);
}
// The record button's place in the 600x85 panel.
void pulsar_grabar(Ventana panel) { clic(panel, 285, 42); }

TEST_F(Fallos, ObsMuertoMientrasGrabaElPanelSigueYCierraConCero) {
    const fs::path casa = configurada();
    ASSERT_FALSE(casa.empty());
    Ejecucion p(orden(casa), trabajo / "muerto_grabando.err");
    const auto panel = esperar_ventana(PANEL, 120s);
    ASSERT_TRUE(panel) << p.texto() << procesos_prueba::conservar_fallo("sin el panel");
    auto pip = suplente_pip("suplente.err");
    ASSERT_TRUE(p.esperar_linea(" Confirmado PiP", 20s)) << p.texto();

    obs::OpcionesCliente o;
    o.password = clave_en(casa);
    obs::ClienteWebSocket c(o);
    pulsar_grabar(*panel);
    ASSERT_TRUE(esperar_que([&] { return grabando(c); }, 15s)) << p.texto();
    ASSERT_TRUE(p.esperar_linea("Grabación iniciada manualmente", 1s)) << p.texto();

    matar(pids_de("obs"));
    const std::string antes = p.errores();
    // Once the panel has said OBS went, a press starts afresh, and fails at once.
    ASSERT_TRUE(p.esperar_linea(" Se perdió la conexión con OBS durante la grabación (", 15s))
        << p.texto();
    pulsar_grabar(*panel);
    // The press's failure on standard error; the panel and its process go on.
    ASSERT_TRUE(esperar_que(
        [&] { return p.errores().substr(antes.size()).find("Error en ") != std::string::npos; },
        15s))
        << p.texto();
    EXPECT_FALSE(p.esperar(1s)) << p.texto();
    EXPECT_TRUE(plataforma::es_ventana(*panel));

    plataforma::cerrar_ventana(*panel);
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();
    // The panel heard OBS go (its connection's loss, with the time and the file): the close
    // asks the gone OBS nothing, and goes on with the sweep and OBS's close.
    const auto lineas = p.lineas();
    const auto perdida = std::find_if(lineas.begin(), lineas.end(), [](const std::string& l) {
        return l.rfind(" Se perdió la conexión con OBS durante la grabación (", 0) == 0;
    });
    ASSERT_NE(perdida, lineas.end()) << p.texto();
    EXPECT_TRUE(en_orden({perdida, lineas.end()},
                         {*perdida, " Cerrando ventana PiP porque se cerró el programa...",
                          " OBS no estaba activo, no es necesario cerrarlo."}))
        << p.texto();
    // The confirmed window was asked to close: the stand-in ends by itself on that request.
    EXPECT_EQ(pip.esperar(10s), 0);
}

TEST_F(Fallos, ObsMuertoAlAbrirseElPuertoSaleSinClienteConUno) {
    const fs::path casa = casa_nueva("muerto_al_abrir", SERVIDOR_APAGADO);
    Ejecucion p(orden(casa), trabajo / "muerto_al_abrir.err");
    ASSERT_TRUE(p.esperar_linea(" WebSocket disponible en intento ", 120s)) << p.texto();
    matar(pids_de("obs"));
    const std::string ajustes = leer(casa / ".config" / AJUSTES);

    // Either the client cannot be built, or the readiness wait's 20 tries fail (about 60 s):
    // the user is told, and confirms.
    const auto caja = esperar_ventana(SIN_CONEXION, 120s);
    ASSERT_TRUE(caja) << p.texto();
    plataforma::cerrar_ventana(*caja);
    ASSERT_EQ(p.esperar(60s), 1) << p.texto();
    const auto lineas = p.lineas();
    // OBS shares the program's standard output, so its lines may lie between.
    EXPECT_TRUE(en_orden(lineas, {" WebSocket disponible en intento 1", NO_PREPARADO}))
        << p.texto();
    EXPECT_EQ(
        std::count_if(lineas.begin(), lineas.end(),
                      [](const std::string& l) { return l.rfind("WebSocket de OBS", 0) == 0; }),
        0)
        << "el panel no debía empezar:\n"
        << p.texto();
    EXPECT_EQ(leer(casa / ".config" / AJUSTES), ajustes);
    const json guardado = json::parse(ajustes);
    EXPECT_EQ(guardado.value("idioma_sistema", ""), "es");
    EXPECT_EQ(guardado.value("contraseña_tamborel", "").size(), 32u);
}

// A global.ini without the server's section (an OBS that ran without obs-websocket): the
// program adds the section, complete, and OBS starts with its server on, whichever file its
// version reads; the first configuration then goes as anywhere else.
TEST_F(Fallos, SinLaSeccionDelServidorLaAnadeYObsAbreSuPuerto) {
    const fs::path casa = casa_nueva("sin_seccion", OBS_29);
    Ejecucion p(orden(casa), trabajo / "sin_seccion.err");
    const auto caja = esperar_ventana("Tamborel - Activación PiP", 180s);
    ASSERT_TRUE(caja) << p.texto() << procesos_prueba::conservar_fallo("sin la caja");
    plataforma::cerrar_ventana(*caja);
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();
    EXPECT_TRUE(en_orden(p.lineas(),
                         {ESPANOL, GUARDADO,
                          " WebSocket configurado en un config.json nuevo de obs-websocket.",
                          " WebSocket añadido a global.ini de OBS, que no tenía su sección.",
                          " OBS lanzado con configuración corregida.",
                          " WebSocket disponible en intento 1", " OBS listo en intento 1"}))
        << p.texto();
    esperar_que([] { return pids_de("obs").empty(); }, 20s);
}

// Another program holds port 4455 (here a listener of the test's own that never speaks): OBS's
// server cannot listen and says so in OBS's log, the program's handshake gets no answer, and
// the box says another program uses the port and to close it; the OBS launched is closed and
// the run ends with 1. The box is kept as a screenshot beside the test.
TEST_F(Fallos, ElPuertoDeOtroProgramaLoDiceEnLaCajaYCierraSuObs) {
    const fs::path casa = configurada();
    ASSERT_FALSE(casa.empty());
    const int escucha = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(escucha, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_port = htons(4455);
    direccion.sin_addr.s_addr = htonl(INADDR_ANY);
    // The case before may have left OBS's own connections to the port in TIME_WAIT.
    const int si = 1;
    ASSERT_EQ(setsockopt(escucha, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si), 0);
    ASSERT_EQ(bind(escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
    ASSERT_EQ(listen(escucha, 16), 0);

    Ejecucion p(orden(casa), trabajo / "puerto_ajeno.err");
    const auto caja = esperar_ventana(SIN_CONEXION, 180s);
    close(escucha);
    ASSERT_TRUE(caja) << p.texto();
    EXPECT_NE(plataforma::titulo_ventana(*caja).find("OBS"), std::string::npos);
    EXPECT_TRUE(esperar_que([] { return pids_de("obs").empty(); }, 30s))
        << "el OBS lanzado debía cerrarse antes del aviso";
    Ejecucion foto({"import", "-window", std::to_string(*caja),
                    (fs::canonical("/proc/self/exe").parent_path() / "caja_puerto_ajeno.png")
                        .string()},
                   "/dev/null");
    foto.esperar(20s);
    plataforma::cerrar_ventana(*caja);
    ASSERT_EQ(p.esperar(60s), 1) << p.texto();
    EXPECT_TRUE(en_orden(p.lineas(), {NO_PREPARADO})) << p.texto();
    // OBS's own word for it, in its log.
    std::string registros;
    for (const auto& r : fs::directory_iterator(casa / ".config" / "obs-studio" / "logs")) {
        registros += leer(r.path());
    }
    EXPECT_NE(registros.find("Address already in use"), std::string::npos)
        << "OBS no dijo que el puerto estaba ocupado:\n" << registros;
}

// The user's OBS runs with its server off (as OBS leaves it after its own first start), and the
// program did not launch it: its port will not open, so the box comes after a few tries, not
// after the launch's whole schedule. The run ends with 1, and that OBS and its files are as they
// were.
TEST_F(Fallos, ObsYaEnMarchaSinServidorAvisaTrasPocosIntentosYTerminaConUno) {
    const fs::path casa = casa_nueva("sin_servidor", SERVIDOR_APAGADO);
    Ejecucion del_usuario(
        {"env", "HOME=" + casa.string(), "XDG_CONFIG_HOME=" + (casa / ".config").string(), "obs",
         "--minimize-to-tray", "--disable-shutdown-check"},
        trabajo / "obs_sin_servidor.err");
    // Up once its main window is there, found as the program finds it, and obs-websocket has
    // written its first load into global.ini (OBS's own last write at its start): what the file
    // holds from then on is the user's.
    const fs::path carpeta_obs = casa / ".config" / "obs-studio";
    ASSERT_TRUE(esperar_que(
        [&] {
            return ciclo_obs::ventana_obs().has_value() &&
                   leer(carpeta_obs / "global.ini").find("FirstLoad=false") != std::string::npos;
        },
        120s, 250ms))
        << procesos_prueba::conservar_fallo("el OBS del usuario no terminó de iniciarse");
    const std::string ini = leer(carpeta_obs / "global.ini");
    ASSERT_NE(ini.find("ServerEnabled=false"), std::string::npos) << ini;
    ASSERT_FALSE(puerto_abierto());

    Ejecucion p(orden(casa), trabajo / "sin_servidor.err");
    const auto caja = esperar_ventana("OBS Studio ya está abierto", 60s);
    ASSERT_TRUE(caja) << p.texto();
    const auto lineas_caja = p.lineas_con_momento();
    ASSERT_FALSE(lineas_caja.empty());
    std::cout << "visto: la última línea antes de la caja, "
              << std::chrono::duration_cast<std::chrono::milliseconds>(lineas_caja.back().momento -
                                                                       p.inicio())
                     .count()
              << " ms después del inicio del programa\n";
    EXPECT_FALSE(p.esperar(0ms)) << "terminó antes de que el usuario cerrara el aviso";
    plataforma::cerrar_ventana(*caja);  // the user's OK
    ASSERT_EQ(p.esperar(60s), 1) << p.texto();

    EXPECT_TRUE(en_orden(
        p.lineas(),
        {ESPANOL, GUARDADO, " OBS ya estaba abierto: se usa ese, sin reescribir su configuración.",
         " Intento 1: WebSocket aún no responde, esperando 1s...",
         " Intento 2: WebSocket aún no responde, esperando 1s...",
         " Intento 3: WebSocket aún no responde, esperando 1s...",
         " OBS no levantó el WebSocket después de esperar.", NO_PREPARADO}))
        << p.texto();
    for (const auto& l : p.lineas()) {
        EXPECT_EQ(l.find("Intento 4:"), std::string::npos) << l;
        EXPECT_EQ(l.find("OBS lanzado"), std::string::npos) << l;
    }
    // The user's OBS runs on, the only one, its settings as it keeps them.
    EXPECT_EQ(del_usuario.esperar(0ms), std::nullopt) << "el OBS del usuario terminó";
    EXPECT_EQ(pids_de("obs").size(), 1u);
    EXPECT_EQ(leer(carpeta_obs / "global.ini"), ini);
    EXPECT_FALSE(fs::exists(carpeta_obs / "plugin_config" / "obs-websocket" / "config.json"));
    del_usuario.detener();
}

// The user's OBS already runs. With the program's own password (a HOME through its first
// configuration, whose OBS settings hold it) the program uses that OBS: no second OBS, the
// panel's client and the scanner's work, and that OBS still runs after the panel closes.
TEST_F(Fallos, ObsYaEnMarchaConLaMismaClaveSeUsaYSigueAbierto) {
    const fs::path casa = configurada();
    ASSERT_FALSE(casa.empty());
    Ejecucion del_usuario(
        {"env", "HOME=" + casa.string(), "XDG_CONFIG_HOME=" + (casa / ".config").string(), "obs",
         "--minimize-to-tray", "--disable-shutdown-check"},
        trabajo / "obs_usuario_misma.err");
    ASSERT_TRUE(esperar_que(puerto_abierto, 120s, 250ms));
    // As that OBS keeps them once started (from 30.2 on, obs-websocket moves the server's keys
    // out of global.ini as it loads): the program must leave them so.
    const std::string ini = leer(casa / ".config/obs-studio/global.ini");
    const std::string json_en_marcha =
        leer(casa / ".config/obs-studio/plugin_config/obs-websocket/config.json");

    Ejecucion p(orden(casa), trabajo / "misma_clave.err");
    const auto panel = esperar_ventana(PANEL, 120s);
    ASSERT_TRUE(panel) << p.texto();
    EXPECT_EQ(pids_de("obs").size(), 1u);
    auto pip = suplente_pip("suplente_misma.err");
    // The scanner's client fits the capture item.
    ASSERT_TRUE(p.esperar_linea(" Fuente 'Captura de ventana tamborel' ajustada", 20s))
        << p.texto();
    obs::OpcionesCliente o;
    o.password = clave_en(casa);
    obs::ClienteWebSocket c(o);
    pulsar_grabar(*panel);
    ASSERT_TRUE(esperar_que([&] { return grabando(c); }, 15s)) << p.texto();
    // The stop is taken once the panel has OBS's confirmation of the start (a press before it
    // falls on the busy button), which the panel takes in as OBS's event comes but writes no
    // line for: the pause leaves it ample room.
    std::this_thread::sleep_for(1500ms);
    pulsar_grabar(*panel);
    ASSERT_TRUE(esperar_que(
        [&] { return !c.peticion("GetRecordStatus").value("outputActive", true); }, 15s))
        << p.texto();

    plataforma::cerrar_ventana(*panel);
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();
    const auto lineas = p.lineas();
    EXPECT_TRUE(en_orden(lineas, {ESPANOL, GUARDADO,
                                  " OBS ya estaba abierto: se usa ese, sin reescribir su "
                                  "configuración.",
                                  " WebSocket disponible en intento 1",
                                  " OBS ya estaba abierto antes de Tamborel: se deja abierto."}))
        << p.texto();
    for (const auto& l : lineas) EXPECT_EQ(l.find("OBS lanzado"), std::string::npos) << l;
    EXPECT_EQ(del_usuario.esperar(2s), std::nullopt) << "el OBS del usuario terminó";
    EXPECT_EQ(pids_de("obs").size(), 1u);
    EXPECT_NO_THROW(c.peticion("GetRecordStatus"));
    EXPECT_EQ(leer(casa / ".config/obs-studio/global.ini"), ini);
    EXPECT_EQ(leer(casa / ".config/obs-studio/plugin_config/obs-websocket/config.json"),
              json_en_marcha);
    del_usuario.detener();
}

// With another password the program launches no second OBS and rewrites none of its settings:
// a box tells the user that OBS is open with other WebSocket settings and must be closed, and
// the run ends with 1. Closing OBS and starting the program again then works.
TEST_F(Fallos, ObsYaEnMarchaConOtraClaveAvisaYTerminaConUno) {
    const std::string otra = "otra-clave-del-usuario";
    const std::string ini_usuario = OBS_29 +
                                    "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\n"
                                    "ServerPort=4455\nAlertsEnabled=false\nAuthRequired=true\n"
                                    "ServerPassword=" +
                                    otra + "\n";
    const fs::path casa = casa_nueva("otra_clave", ini_usuario);
    Ejecucion del_usuario(
        {"env", "HOME=" + casa.string(), "XDG_CONFIG_HOME=" + (casa / ".config").string(), "obs",
         "--minimize-to-tray", "--disable-shutdown-check"},
        trabajo / "obs_usuario.err");
    ASSERT_TRUE(esperar_que(puerto_abierto, 120s, 250ms));
    const std::string ini_en_marcha = leer(casa / ".config/obs-studio/global.ini");

    Ejecucion p(orden(casa), trabajo / "otra_clave.err");
    const auto caja = esperar_ventana("OBS Studio ya está abierto", 120s);
    ASSERT_TRUE(caja) << p.texto();
    EXPECT_EQ(pids_de("obs").size(), 1u);
    std::this_thread::sleep_for(1s);
    Ejecucion foto(
        {"import", "-window", "root",
         (fs::canonical("/proc/self/exe").parent_path() / "obs_ya_abierto.png").string()},
        "/dev/null");
    foto.esperar(20s);
    EXPECT_FALSE(p.esperar(0ms)) << "terminó antes de que el usuario cerrara el aviso";
    plataforma::cerrar_ventana(*caja);  // the user's OK
    ASSERT_EQ(p.esperar(60s), 1) << p.texto();

    const auto lineas = p.lineas();
    EXPECT_TRUE(en_orden(lineas, {ESPANOL, GUARDADO,
                                  " OBS ya estaba abierto: se usa ese, sin reescribir su "
                                  "configuración.",
                                  " WebSocket disponible en intento 1", NO_PREPARADO}))
        << p.texto();
    for (const auto& l : lineas) EXPECT_EQ(l.find("OBS lanzado"), std::string::npos) << l;
    for (const auto& l : lineas) EXPECT_EQ(l.find(otra), std::string::npos) << l;
    const std::string clave = clave_en(casa);
    for (const auto& l : lineas) EXPECT_EQ(l.find(clave), std::string::npos) << l;
    // The user's OBS runs on, untouched, its own password still taken.
    EXPECT_EQ(pids_de("obs").size(), 1u);
    ASSERT_TRUE(del_usuario.esperar(0ms) == std::nullopt) << "el OBS del usuario terminó";
    EXPECT_EQ(leer(casa / ".config/obs-studio/global.ini"), ini_en_marcha);
    {
        obs::OpcionesCliente o;
        o.password = otra;
        EXPECT_NO_THROW(obs::ClienteWebSocket{o});
    }

    // The advice: close OBS and start the program again. The program then rewrites OBS's
    // settings and launches it, and this first full start is the first configuration.
    del_usuario.detener();
    matar(pids_de("obs"));
    ASSERT_TRUE(esperar_que([] { return !puerto_abierto(); }, 20s));
    Ejecucion otra_vez(orden(casa), trabajo / "otra_clave_2.err");
    const auto aviso = esperar_ventana("Tamborel - Activación PiP", 180s);
    ASSERT_TRUE(aviso) << otra_vez.texto() << procesos_prueba::conservar_fallo("sin la caja");
    plataforma::cerrar_ventana(*aviso);
    EXPECT_EQ(otra_vez.esperar(60s), 0) << otra_vez.texto();
}

// The settings folder that cannot be written: the language line is skipped, the run goes on
// to the panel and ends normally, and the file keeps every byte it had.
struct CasoEscritura {
    std::string nombre;
    std::string montar;  // shell lines run in the program's own mount namespace; $D the folder
};

class EscrituraImposible : public Fallos, public testing::WithParamInterface<CasoEscritura> {};

TEST_P(EscrituraImposible, ElArranqueSigueHastaElPanelSinTocarElArchivo) {
    const fs::path casa = configurada();
    ASSERT_FALSE(casa.empty());
    const fs::path carpeta = casa / ".config" / "TamborelCore";
    json ajustes = json::parse(leer(carpeta / "configuracion_tamborel.json"));
    ajustes["idioma_sistema"] = "en";  // what a rewrite would replace
    ajustes["otro"] = {1, 2, 3};
    const std::string antes = ajustes.dump(4);
    std::ofstream(carpeta / "configuracion_tamborel.json", std::ios::binary) << antes;
    const fs::path despues = trabajo / (GetParam().nombre + ".despues");

    const std::string guion = "set -e; D='" + carpeta.string() + "'; " + GetParam().montar +
                              "; e=0; \"$0\" || e=$?; cat \"$D/configuracion_tamborel.json\" > '" +
                              despues.string() + "'; exit $e";
    Ejecucion p(orden(casa, {"unshare", "--mount", "--", "sh", "-c", guion}),
                trabajo / (GetParam().nombre + ".err"));
    // The file's language, which no rewrite replaced, is the panel's: its title is English.
    const auto panel = esperar_ventana("OBS Recording", 120s);
    ASSERT_TRUE(panel) << p.texto() << procesos_prueba::conservar_fallo("sin el panel");
    plataforma::cerrar_ventana(*panel);
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();

    const auto lineas = p.lineas();
    EXPECT_TRUE(en_orden(lineas, {ESPANOL, " La escena 'Escena_tamborel' ya existe.",
                                  " OBS cerrado correctamente por ventana."}))
        << p.texto();
    EXPECT_EQ(std::find(lineas.begin(), lineas.end(), GUARDADO), lineas.end()) << p.texto();
    EXPECT_EQ(leer(despues), antes);
    EXPECT_EQ(leer(carpeta / "configuracion_tamborel.json"), antes);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EscrituraImposible,
    testing::Values(CasoEscritura{"solo_lectura",
                                  "mount --bind \"$D\" \"$D\"; "
                                  "mount -o remount,bind,ro \"$D\""},
                    // A tiny file system over the folder, holding the file, then filled up.
                    CasoEscritura{"disco_lleno",
                                  "cp \"$D/configuracion_tamborel.json\" \"$D.copia\"; "
                                  "mount -t tmpfs -o size=64k tmpfs \"$D\"; "
                                  "cp \"$D.copia\" \"$D/configuracion_tamborel.json\"; "
                                  "dd if=/dev/zero of=\"$D/relleno\" bs=4k 2>/dev/null || true"}),
    [](const auto& caso) { return caso.param.nombre; });

}  // namespace

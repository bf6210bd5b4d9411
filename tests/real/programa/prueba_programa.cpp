// The program, started as the user starts it, against real OBS 29 under Xvfb + openbox: the
// first start, a later start up to the panel, a second instance, the capture of a real
// Chromium PiP window, and OBS hidden from the program. The cases run in order and share one
// throw-away OBS configuration (the bed's, with the server off as OBS 29 leaves it).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/idioma.h"
#include "obs/cliente_websocket.h"
#include "plataforma/plataforma.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using obs::json;
using plataforma::Ventana;

using chromium_pip::Chromium;
using procesos_prueba::en_orden;
using procesos_prueba::esperar_que;
using procesos_prueba::esperar_ventana;
using procesos_prueba::leer;
using procesos_prueba::pids_de;

// A child of the test, in a process group of its own, its output in a file; stopped by pid.
class Hijo {
  public:
    // The program's lines apart from what Qt and OBS say on standard error.
    Hijo(const std::vector<std::string>& orden, fs::path salida) : salida_(std::move(salida)) {
        pid_ = procesos_prueba::lanzar(
            orden, procesos_prueba::archivo_de_salida(salida_),
            procesos_prueba::archivo_de_salida(salida_.string() + ".err"), true);
    }
    ~Hijo() { detener(); }
    Hijo(const Hijo&) = delete;
    Hijo& operator=(const Hijo&) = delete;

    pid_t pid() const { return pid_; }
    // The exit status, or nothing when it has not ended within `limite`.
    std::optional<int> esperar(std::chrono::milliseconds limite) {
        if (!estado_) estado_ = procesos_prueba::esperar_fin(pid_, limite);
        return estado_;
    }
    void detener() {
        if (!estado_) estado_ = procesos_prueba::detener(pid_, true);
    }
    std::vector<std::string> lineas() const {
        std::ifstream f(salida_);
        std::vector<std::string> r;
        for (std::string l; std::getline(f, l);) r.push_back(l);
        return r;
    }
    std::string texto() const {
        std::string r;
        for (const auto& l : lineas()) r += "  [" + l + "]\n";
        return r;
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> estado_;
    fs::path salida_;
};

// The window the window manager gives the focus to (_NET_ACTIVE_WINDOW), as xprop reads it.
Ventana ventana_activa() {
    FILE* tubo = popen("xprop -root _NET_ACTIVE_WINDOW 2>/dev/null", "r");
    if (!tubo) return 0;
    char linea[256] = {};
    const bool leida = std::fgets(linea, sizeof linea, tubo) != nullptr;
    pclose(tubo);
    const char* id = leida ? std::strstr(linea, "0x") : nullptr;
    return id ? static_cast<Ventana>(std::strtoull(id, nullptr, 16)) : 0;
}

void ejecutar_y_esperar(const std::vector<std::string>& orden, const fs::path& salida) {
    Hijo h(orden, salida);
    h.esperar(60s);
}

// The item's sourceWidth once it is above 0, or 0 when it stays there for `limite`.
int ancho_de(obs::ClienteWebSocket& c, const std::string& escena, int id,
             std::chrono::seconds limite) {
    int ancho = 0;
    esperar_que(
        [&] {
            const json t =
                c.peticion("GetSceneItemTransform", {{"sceneName", escena}, {"sceneItemId", id}});
            ancho = t["sceneItemTransform"].value("sourceWidth", 0);
            return ancho > 0;
        },
        limite);
    return ancho;
}

const std::string ESCENA = "Escena_tamborel";
const std::string FUENTE = "Captura de ventana tamborel";
const std::vector<std::string> LINEAS_IDIOMA = {"Idioma del sistema detectado: es_ES",
                                                "Idioma detectado: 'es' guardado en configuración"};

class Programa : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY") || !std::getenv("XDG_CONFIG_HOME")) return;
        carpeta_trabajo.emplace("tamborel-programa");
        trabajo = *carpeta_trabajo;
        // The stand-in browser notes its arguments, for the first start's check.
        std::ostringstream guion;
        guion << "printf '%s\\n' \"$@\" >> " << (trabajo / "navegador.txt");
        procesos_prueba::preparar_entorno(trabajo, guion.str());
        const fs::path exe = fs::canonical("/proc/self/exe");
        programa =
            (exe.parent_path().parent_path().parent_path().parent_path() / "app" / "tamborel")
                .string();
        capturas = exe.parent_path();
    }
    static void TearDownTestSuite() { carpeta_trabajo.reset(); }
    void SetUp() override {
        if (trabajo.empty()) GTEST_SKIP() << "sin DISPLAY o sin la configuración del banco";
    }
    // Whatever OBS or browser a case leaves behind (the program's children are not ours to
    // reap), stopped by pid; only our namespace's processes are seen.
    void TearDown() override {
        for (const char* nombre : {"obs", "chromium"}) {
            for (pid_t p : pids_de(nombre)) kill(p, SIGKILL);
        }
        esperar_que([] { return pids_de("obs").empty() && pids_de("chromium").empty(); }, 10s);
    }

    static fs::path config() { return std::getenv("XDG_CONFIG_HOME"); }
    static std::string clave_guardada() {
        const auto ajustes =
            json::parse(leer(config() / "TamborelCore" / "configuracion_tamborel.json"));
        return ajustes.value("contraseña_tamborel", "");
    }
    static std::unique_ptr<obs::ClienteWebSocket> cliente() {
        obs::OpcionesCliente o;
        o.password = clave_guardada();
        return std::make_unique<obs::ClienteWebSocket>(o);
    }
    static void captura(const std::string& nombre) {
        ejecutar_y_esperar({"import", "-window", "root", (capturas / nombre).string()},
                           trabajo / "import.txt");
    }

    static inline std::optional<prueba::CarpetaTemporal> carpeta_trabajo;
    static inline fs::path trabajo;
    static inline std::string programa;
    static inline fs::path capturas;
    static inline bool primera_hecha = false;
};

TEST_F(Programa, ElPrimerInicioEnciendeElServidorCreaLaEscenaCierraObsYAvisa) {
    Hijo p({programa}, trabajo / "primera.txt");
    auto caja = esperar_ventana("Tamborel - Activación PiP", 180s);
    ASSERT_TRUE(caja) << p.texto()
                      << procesos_prueba::conservar_fallo(
                             "sin la caja de la primera configuración");
    // Above the splash: the list comes topmost first.
    std::this_thread::sleep_for(1s);
    captura("primera_configuracion.png");
    const auto lista = plataforma::enumerar_ventanas();
    std::optional<std::size_t> pos_caja, pos_splash;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        if (lista[i] == *caja)
            pos_caja = i;
        else if (plataforma::pid_de_ventana(lista[i]) == p.pid() && !pos_splash)
            pos_splash = i;
    }
    ASSERT_TRUE(pos_splash) << "no se ve el splash";
    EXPECT_LT(*pos_caja, *pos_splash);
    EXPECT_TRUE(fs::exists(trabajo / "navegador.txt") == false) << "el video se abrió antes";

    plataforma::cerrar_ventana(*caja);  // the user's OK
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();

    const auto lineas = p.lineas();
    EXPECT_TRUE(en_orden(
        lineas,
        {LINEAS_IDIOMA[0], LINEAS_IDIOMA[1],
         " WebSocket configurado en un config.json nuevo de obs-websocket.",
         " WebSocket actualizado también en global.ini de OBS.",
         " OBS lanzado con configuración corregida.",
         " OBS minimizado automáticamente en cuanto apareció.", " Escena 'Escena_tamborel' creada.",
         " Escena 'Escena_tamborel' activada.", " Fuente 'Captura de ventana tamborel' creada.",
         " Primera configuración detectada. Cerrando OBS antes de mostrar aviso...",
         " OBS cerrado correctamente por ventana.",
         " Primera configuración completada. Cerrar programa y volver a abrir para flujo "
         "normal."}))
        << p.texto();
    const std::string clave = clave_guardada();
    EXPECT_EQ(clave.size(), 32u);
    for (const auto& l : lineas) EXPECT_EQ(l.find(clave), std::string::npos) << l;
    const std::string ini = leer(config() / "obs-studio" / "global.ini");
    EXPECT_NE(ini.find("ServerEnabled=true"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ServerPassword=" + clave), std::string::npos) << ini;
    const std::string navegador = leer(trabajo / "navegador.txt");
    EXPECT_NE(navegador.find(idioma::VIDEOS_CONFIG.at("es") + "\n"), std::string::npos)
        << navegador;
    // Asked to close before the box; it may take OBS a while to save and go.
    EXPECT_TRUE(esperar_que([] { return pids_de("obs").empty(); }, 20s));
    primera_hecha = !HasFailure();
}

TEST_F(Programa, ElSiguienteInicioLlegaAlPanelYUnaSegundaInstanciaSeRetira) {
    if (!primera_hecha) GTEST_SKIP() << "el primer inicio no salió bien";
    Hijo p({programa}, trabajo / "segunda.txt");
    auto panel = esperar_ventana("Grabación OBS", 180s);
    ASSERT_TRUE(panel) << p.texto() << procesos_prueba::conservar_fallo("sin el panel");
    EXPECT_TRUE(en_orden(p.lineas(), {" OBS minimizado automáticamente en cuanto apareció.",
                                      " La escena 'Escena_tamborel' ya existe.",
                                      " Escena 'Escena_tamborel' activada.",
                                      " La fuente 'Captura de ventana tamborel' ya existe."}))
        << p.texto();

    // The user minimises the panel, forgets it, and starts the program again: the second
    // start brings the panel back (restored, on top, focused) and ends.
    ASSERT_TRUE(plataforma::minimizar_ventana(*panel));
    ASSERT_TRUE(esperar_que([&] { return plataforma::esta_minimizada(*panel); }, 10s));
    {
        Hijo otra({programa}, trabajo / "tercera.txt");
        ASSERT_EQ(otra.esperar(60s), 0) << otra.texto();
        EXPECT_TRUE(esperar_que([&] { return !plataforma::esta_minimizada(*panel); }, 10s));
        EXPECT_TRUE(esperar_que([&] { return ventana_activa() == *panel; }, 10s))
            << "activa: " << ventana_activa() << ", panel: " << *panel;
        captura("segunda_instancia.png");
        EXPECT_EQ(otra.lineas(),
                  (std::vector<std::string>{LINEAS_IDIOMA[0], LINEAS_IDIOMA[1],
                                            " Panel ya está en ejecución. No se crea otra "
                                            "instancia."}));
    }
    EXPECT_TRUE(plataforma::es_ventana(*panel));

    // OBS accepts the password kept in our settings file, and shows our scene.
    auto c = cliente();
    const json escenas = c->peticion("GetSceneList");
    EXPECT_EQ(escenas.value("currentProgramSceneName", ""), ESCENA);
    const json items = c->peticion("GetSceneItemList", {{"sceneName", ESCENA}});
    ASSERT_EQ(items["sceneItems"].size(), 1u) << items.dump();
    EXPECT_EQ(items["sceneItems"][0].value("sourceName", ""), FUENTE);
    EXPECT_EQ(items["sceneItems"][0].value("inputKind", ""), "xcomposite_input");
    const json ajustes = c->peticion("GetInputSettings", {{"inputName", FUENTE}});
    EXPECT_EQ(ajustes["inputSettings"].value("capture_window", ""),
              "0\r\nPicture in picture\r\nunknown");

    // A real PiP window: does OBS capture it with that value?
    Chromium chromium(trabajo, "pip-prueba");
    std::string fallo;
    const std::optional<Ventana> pip = chromium.pagina_y_pip(fallo);
    ASSERT_TRUE(pip) << fallo;
    const std::string titulo_pip = plataforma::titulo_ventana(*pip);
    const int id = items["sceneItems"][0].value("sceneItemId", 0);
    const int ancho = ancho_de(*c, ESCENA, id, 30s);
    captura("panel_y_pip.png");
    if (ancho == 0) {
        // Whether window capture gives a picture here at all: the exact values that OBS lists
        // for the PiP window and the page window, and the whole screen through XSHM.
        const json lista = c->peticion("GetInputPropertiesListPropertyItems",
                                       {{"inputName", FUENTE}, {"propertyName", "capture_window"}});
        int ancho_exacto = 0;
        std::string evidencia;
        for (const auto& item : lista["propertyItems"]) {
            const std::string valor = item.value("itemValue", "");
            evidencia += "OBS lista " + json(valor).dump();
            if (valor.find(titulo_pip) == std::string::npos &&
                valor.find("pip-prueba") == std::string::npos) {
                evidencia += "\n";
                continue;
            }
            c->peticion("SetInputSettings",
                        {{"inputName", FUENTE}, {"inputSettings", {{"capture_window", valor}}}});
            const int a = ancho_de(*c, ESCENA, id, 10s);
            ancho_exacto = std::max(ancho_exacto, a);
            evidencia += ": con ese valor, sourceWidth " + std::to_string(a) + "\n";
        }
        const json creada = c->peticion("CreateInput", {{"sceneName", ESCENA},
                                                        {"inputName", "pantalla de prueba"},
                                                        {"inputKind", "xshm_input"},
                                                        {"inputSettings", json::object()},
                                                        {"sceneItemEnabled", true}});
        evidencia += "xshm_input (la pantalla entera): sourceWidth " +
                     std::to_string(ancho_de(*c, ESCENA, creada.value("sceneItemId", 0), 10s));
        c->peticion("RemoveInput", {{"inputName", "pantalla de prueba"}});
        std::cerr << evidencia << "\n";
        RecordProperty("captura_xcomposite", evidencia);
        // Our value fails only if OBS captures the same window when named exactly.
        EXPECT_EQ(ancho_exacto, 0) << "OBS captura la ventana PiP con su valor exacto pero no "
                                      "con el nuestro\n"
                                   << evidencia;
    }
    c.reset();
    chromium.detener();

    // The user closes the panel: OBS is closed and the run ends with 0.
    plataforma::cerrar_ventana(*panel);
    ASSERT_EQ(p.esperar(60s), 0) << p.texto();
    // OBS's own log shares the program's standard output (OBS inherits it).
    EXPECT_TRUE(en_orden(p.lineas(), {" Escena 'Escena_tamborel' activada.",
                                      " OBS cerrado correctamente por ventana."}))
        << p.texto();
    for (const auto& l : p.lineas()) EXPECT_FALSE(l.starts_with("Panel abortado")) << l;
    EXPECT_TRUE(esperar_que([] { return pids_de("obs").empty(); }, 15s));
}

// OBS hidden from the program: an overlay of /usr/bin in a mount namespace of the program's
// own, in which /usr/bin/obs is deleted (a whiteout); nothing else of the system changes.
TEST_F(Programa, SinObsInstaladoAvisaYTerminaConCero) {
    const std::string capa = (trabajo / "capa").string();
    const std::string orden =
        "set -e; mount -t tmpfs tmpfs " + capa + "; mkdir " + capa + "/u " + capa + "/w; mknod " +
        capa + "/u/obs c 0 0; mount -t overlay overlay -o lowerdir=/usr/bin,upperdir=" + capa +
        "/u,workdir=" + capa + "/w /usr/bin; test ! -e /usr/bin/obs; exec \"$0\"";
    fs::create_directories(capa);
    Hijo p({"unshare", "--mount", "--", "sh", "-c", orden, programa}, trabajo / "sin_obs.txt");
    auto caja = esperar_ventana("OBS Studio no instalado", 60s);
    ASSERT_TRUE(caja) << p.texto()
                      << procesos_prueba::conservar_fallo("sin la caja de OBS no instalado");
    captura("obs_no_instalado.png");
    plataforma::cerrar_ventana(*caja);
    ASSERT_EQ(p.esperar(30s), 0) << p.texto();
    EXPECT_EQ(p.lineas(), LINEAS_IDIOMA);
    EXPECT_TRUE(pids_de("obs").empty());
}

// Without a display Qt would abort the process (status 134) while building the application.
TEST_F(Programa, SinPantallaLoDiceYTerminaConUno) {
    Hijo p({"env", "-u", "DISPLAY", programa}, trabajo / "sin_pantalla.txt");
    ASSERT_EQ(p.esperar(30s), 1) << p.texto();
    EXPECT_EQ(p.lineas(),
              (std::vector<std::string>{LINEAS_IDIOMA[0], LINEAS_IDIOMA[1],
                                        " No hay pantalla disponible: no se puede mostrar la "
                                        "interfaz."}));
}

}  // namespace

// One real scan pass: real OBS Studio (from the bed, with the scene and the capture input made
// here), a real Chromium with a page and its video PiP window. The first suitable browser window
// in the list's order ends at three quarters of the screen, and OBS holds the capture item's
// 3-pixel crop and canvas-sized bounds; then the recording's two sweeps see and close it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "obs/cliente_websocket.h"
#include "pip/conversor_pip.h"
#include "pip/presencia_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/plataforma.h"

namespace {

namespace fs = std::filesystem;
using obs::json;
using plataforma::Ventana;

// A canvas animation played through a <video>; a click on the page asks for PiP.
constexpr char PAGINA[] = R"(<!doctype html><html><head><title>escaneo-prueba</title></head>
<body style="margin:0;width:100vw;height:100vh;background:#243">
<canvas id="c" width="320" height="180"></canvas>
<video id="v" muted autoplay playsinline width="320" height="180"></video>
<script>
const c = document.getElementById('c'), g = c.getContext('2d');
let n = 0;
setInterval(() => { g.fillStyle = `hsl(${n++ % 360},70%,50%)`; g.fillRect(0, 0, 320, 180); }, 40);
const v = document.getElementById('v');
v.srcObject = c.captureStream(25);
v.play();
document.addEventListener('click', () => v.requestPictureInPicture());
</script></body></html>)";

bool esperar_que(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) return condicion();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Runs a short helper program to its end, its output discarded.
void ejecutar(std::vector<std::string> orden) {
    const pid_t p = fork();
    if (p == 0) {
        const int nulo = open("/dev/null", O_WRONLY);
        dup2(nulo, STDOUT_FILENO);
        dup2(nulo, STDERR_FILENO);
        std::vector<char*> argv;
        for (auto& a : orden) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    waitpid(p, nullptr, 0);
}

std::optional<Ventana> buscar_titulo(const std::function<bool(const std::string&)>& vale) {
    for (Ventana v : plataforma::enumerar_ventanas()) {
        if (vale(plataforma::titulo_ventana(v))) return v;
    }
    return std::nullopt;
}

bool en_blanco(const std::string& t) {
    for (unsigned char c : t) {
        if (!std::isspace(c)) return false;
    }
    return true;
}

// What the scanner should take: the first visible, non-minimised, titled browser window.
std::optional<Ventana> primera_apta() {
    for (Ventana v : plataforma::enumerar_ventanas()) {
        try {
            if (!plataforma::es_visible(v) || plataforma::esta_minimizada(v)) continue;
            const std::string proceso =
                plataforma::nombre_ejecutable(plataforma::pid_de_ventana(v));
            if (!en_blanco(plataforma::titulo_ventana(v)) && hechos::es_navegador(proceso)) {
                return v;
            }
        } catch (const plataforma::ErrorPlataforma&) {
        }
    }
    return std::nullopt;
}

class EscaneoReal : public testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY";
        const char* clave = std::getenv("BANCO_OBS_CLAVE");
        if (!clave) GTEST_SKIP() << "sin OBS del banco";
        if (std::system("command -v chromium >/dev/null && command -v xdotool >/dev/null") != 0) {
            GTEST_SKIP() << "sin chromium o xdotool";
        }
        char plantilla[] = "/tmp/tamborel-escaneo.XXXXXX";
        carpeta_ = mkdtemp(plantilla);
        // The scanner reads the password from the settings file under XDG_CONFIG_HOME.
        fs::create_directories(carpeta_ / "config" / "TamborelCore");
        std::ofstream(carpeta_ / "config" / "TamborelCore" / "configuracion_tamborel.json")
            << json{{"idioma_sistema", "es"}, {"contraseña_tamborel", clave}}.dump();
        setenv("XDG_CONFIG_HOME", (carpeta_ / "config").c_str(), 1);
        std::ofstream(carpeta_ / "pagina.html") << PAGINA;

        obs::OpcionesCliente opciones;
        opciones.password = clave;
        obs_ = std::make_unique<obs::ClienteWebSocket>(opciones);
        arrancar_chromium();
    }

    void TearDown() override {
        obs_.reset();
        conversor_pip::reiniciar_unidad();
        if (pid_chromium_ > 0) {
            kill(-pid_chromium_, SIGTERM);
            if (!esperar_que([&] { return waitpid(pid_chromium_, nullptr, WNOHANG) != 0; },
                             std::chrono::seconds(5))) {
                kill(-pid_chromium_, SIGKILL);
                waitpid(pid_chromium_, nullptr, 0);
            }
            kill(-pid_chromium_, SIGKILL);  // helpers that outlived the browser
        }
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
    }

    void arrancar_chromium() {
        std::vector<std::string> orden{"chromium"};
        if (geteuid() == 0) orden.push_back("--no-sandbox");
        for (const char* a : {"--no-first-run", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--disable-quic",
                              "--disable-gpu", "--window-size=800,600", "--window-position=0,0"}) {
            orden.push_back(a);
        }
        orden.push_back("--user-data-dir=" + (carpeta_ / "perfil").string());
        orden.push_back("file://" + (carpeta_ / "pagina.html").string());
        pid_chromium_ = fork();
        if (pid_chromium_ == 0) {
            setpgid(0, 0);  // a group of its own, so that its helpers stop with it
            const int nulo = open("/dev/null", O_WRONLY);
            dup2(nulo, STDOUT_FILENO);
            dup2(nulo, STDERR_FILENO);
            std::vector<char*> argv;
            for (auto& a : orden) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        setpgid(pid_chromium_, pid_chromium_);
    }

    // The page's window, then its PiP window opened by a real click.
    Ventana abrir_pip() {
        std::optional<Ventana> pagina;
        EXPECT_TRUE(esperar_que(
            [&] {
                pagina = buscar_titulo(
                    [](const std::string& t) { return t.rfind("escaneo-prueba", 0) == 0; });
                return pagina.has_value();
            },
            std::chrono::seconds(60)))
            << "chromium no abrió la página";
        if (!pagina) return 0;
        std::optional<Ventana> pip;
        EXPECT_TRUE(esperar_que(
            [&] {
                ejecutar({"xdotool", "mousemove", "--window", std::to_string(*pagina), "400", "300",
                          "click", "1"});
                esperar_que(
                    [&] {
                        pip = buscar_titulo(
                            [](const std::string& t) { return t == "Picture in picture"; });
                        return pip.has_value();
                    },
                    std::chrono::seconds(2));
                return pip.has_value();
            },
            std::chrono::seconds(40)))
            << "no apareció la ventana PiP";
        return pip.value_or(0);
    }

    // The dedicated scene with the capture input pointed at the PiP window; its item id.
    long long preparar_escena(Ventana pip) {
        obs_->peticion("CreateScene", {{"sceneName", conversor_pip::SCENE_NAME}});
        const std::string captura =
            std::to_string(pip) + "\r\nPicture in picture\r\nunknown";  // OBS's own form
        const json r =
            obs_->peticion("CreateInput", {{"sceneName", conversor_pip::SCENE_NAME},
                                           {"inputName", conversor_pip::SOURCE_NAME},
                                           {"inputKind", hechos::TIPO_CAPTURA},
                                           {"inputSettings", {{hechos::CLAVE_CAPTURA, captura}}},
                                           {"sceneItemEnabled", true}});
        return r.at("sceneItemId").get<long long>();
    }

    fs::path carpeta_;
    pid_t pid_chromium_ = -1;
    std::unique_ptr<obs::ClienteWebSocket> obs_;
};

TEST_F(EscaneoReal, UnaPasadaTomaLaPrimeraVentanaYAjustaLaCaptura) {
    const Ventana pip = abrir_pip();
    ASSERT_NE(pip, 0u);
    const long long id = preparar_escena(pip);
    const std::optional<Ventana> esperada = primera_apta();
    ASSERT_TRUE(esperada.has_value());

    conversor_pip::cargar();
    EXPECT_TRUE(conversor_pip::convertir_todas_las_ventanas());

    const auto estado = conversor_pip::leer_estado_pip();
    EXPECT_TRUE(estado.confirmado());
    EXPECT_EQ(estado.hwnd, *esperada);
    const plataforma::Tamano pantalla = plataforma::tamano_pantalla();
    const auto objetivo = conversor_pip::calcular_pip_maximo(pantalla.ancho, pantalla.alto);
    const int nx = (pantalla.ancho - objetivo.ancho) / 2;
    plataforma::Rectangulo r;
    const bool llego = esperar_que(
        [&] {
            r = plataforma::rectangulo_ventana(*esperada);
            return r.izquierda == nx && r.arriba == 40 && r.ancho() == objetivo.ancho &&
                   r.alto() == objetivo.alto;
        },
        std::chrono::seconds(2));
    EXPECT_TRUE(llego) << "frame at (" << r.izquierda << ", " << r.arriba << ") " << r.ancho()
                       << "x" << r.alto();

    const json video = obs_->peticion("GetVideoSettings");
    const json t = obs_->peticion("GetSceneItemTransform",
                                  {{"sceneName", conversor_pip::SCENE_NAME}, {"sceneItemId", id}})
                       .at("sceneItemTransform");
    for (const char* borde : {"cropTop", "cropBottom", "cropLeft", "cropRight"}) {
        EXPECT_EQ(t.at(borde).get<int>(), 3) << borde;
    }
    EXPECT_EQ(t.at("boundsType"), "OBS_BOUNDS_SCALE_OUTER");
    EXPECT_EQ(t.at("boundsAlignment").get<int>(), 0);
    EXPECT_EQ(t.at("boundsWidth").get<double>(), video.at("baseWidth").get<double>());
    EXPECT_EQ(t.at("boundsHeight").get<double>(), video.at("baseHeight").get<double>());

    // The next pass leaves the confirmed window alone.
    EXPECT_TRUE(conversor_pip::convertir_todas_las_ventanas());
    EXPECT_EQ(conversor_pip::leer_estado_pip().hwnd, *esperada);

    // Around a recording: the presence check sees the PiP window, the closing sweep closes it
    // (and every other browser window smaller than the screen), and the next pass starts over.
    EXPECT_TRUE(presencia_pip::pip_activo());
    presencia_pip::cerrar_ventanas_pip();
    EXPECT_TRUE(esperar_que([&] { return !plataforma::es_ventana(pip); }, std::chrono::seconds(10)))
        << "the PiP window is still open";
    EXPECT_TRUE(
        esperar_que([&] { return !presencia_pip::pip_activo(); }, std::chrono::seconds(10)));
}

}  // namespace

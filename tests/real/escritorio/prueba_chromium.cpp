// A real Chromium Picture-in-Picture window, opened by a real click, as the window functions
// see it: its title, no WM_CLASS, and an owner that names Chromium's executable.
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

namespace fs = std::filesystem;
using apoyo::esperar_que;
using plataforma::Ventana;

// A canvas animation played through a <video>; any click on the page asks for PiP.
constexpr char PAGINA[] = R"(<!doctype html><html><head><title>pip-prueba</title></head>
<body style="margin:0;width:100vw;height:100vh;background:#334">
<canvas id="c" width="320" height="180"></canvas>
<video id="v" muted autoplay playsinline width="320" height="180"></video>
<script>
const c = document.getElementById('c'), g = c.getContext('2d');
let n = 0;
setInterval(() => { g.fillStyle = `hsl(${n++ % 360},80%,50%)`; g.fillRect(0, 0, 320, 180); }, 40);
const v = document.getElementById('v');
v.srcObject = c.captureStream(25);
v.play();
document.addEventListener('click', () => v.requestPictureInPicture());
</script></body></html>)";

std::optional<Ventana> buscar(const std::function<bool(const std::string&)>& titulo_vale) {
    for (Ventana v : plataforma::enumerar_ventanas()) {
        if (titulo_vale(plataforma::titulo_ventana(v))) return v;
    }
    return std::nullopt;
}

void esperar_hijo(const std::vector<std::string>& orden) {
    int salida = -1;
    const pid_t p = apoyo::arrancar(orden, &salida);
    close(salida);
    waitpid(p, nullptr, 0);
}

class Chromium : public ::testing::Test {
  protected:
    void SetUp() override {
        SALTAR_SIN_PANTALLA();
        if (system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "sin chromium";
        if (system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "sin xdotool";
        char plantilla[] = "/tmp/tamborel-chromium.XXXXXX";
        carpeta_ = mkdtemp(plantilla);
        std::ofstream(carpeta_ / "pip.html") << PAGINA;
        std::vector<std::string> orden{"chromium"};
        if (geteuid() == 0) orden.push_back("--no-sandbox");
        for (const char* a : {"--no-first-run", "--disable-background-networking",
                              "--disable-component-update", "--disable-sync", "--disable-quic",
                              "--disable-gpu", "--window-size=800,600", "--window-position=0,0"}) {
            orden.push_back(a);
        }
        orden.push_back("--user-data-dir=" + (carpeta_ / "perfil").string());
        orden.push_back("file://" + (carpeta_ / "pip.html").string());
        pid_ = fork();
        if (pid_ == 0) {
            // A process group of its own, so the browser's helpers stop with it.
            setpgid(0, 0);
            const int nulo = open("/dev/null", O_WRONLY);
            dup2(nulo, STDOUT_FILENO);
            dup2(nulo, STDERR_FILENO);
            std::vector<char*> argv;
            for (auto& a : orden) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        setpgid(pid_, pid_);
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            if (!esperar_que([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; },
                             std::chrono::seconds(5))) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            kill(-pid_, SIGKILL);  // helpers that outlived the browser
        }
        if (!carpeta_.empty()) fs::remove_all(carpeta_);
    }
    pid_t pid_ = -1;
    fs::path carpeta_;
};

TEST_F(Chromium, LaVentanaPipNoTieneClaseYSuDuenoEsChromium) {
    std::optional<Ventana> pagina;
    ASSERT_TRUE(esperar_que(
        [&] {
            pagina = buscar([](const std::string& t) { return t.rfind("pip-prueba", 0) == 0; });
            return pagina.has_value();
        },
        std::chrono::seconds(60)))
        << "chromium no abrió la página";

    // A real click (user activation); again until the video is ready to go into PiP.
    std::optional<Ventana> pip;
    ASSERT_TRUE(esperar_que(
        [&] {
            esperar_hijo({"xdotool", "mousemove", "--window", std::to_string(*pagina), "400", "300",
                          "click", "1"});
            esperar_que(
                [&] {
                    pip = buscar([](const std::string& t) { return t == "Picture in picture"; });
                    return pip.has_value();
                },
                std::chrono::seconds(2));
            return pip.has_value();
        },
        std::chrono::seconds(40)))
        << "no apareció la ventana PiP";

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

    // The scanner's resize and the closing sweep's request, on the real PiP window.
    EXPECT_TRUE(plataforma::mover_ventana(*pip, 240, 40, 1440, 810));
    const auto movida = plataforma::rectangulo_ventana(*pip);
    EXPECT_LT(movida.ancho(), 1920);
    EXPECT_LT(movida.alto(), 1080);
    ASSERT_TRUE(plataforma::cerrar_ventana(*pip));
    EXPECT_TRUE(esperar_que([&] { return !plataforma::es_ventana(*pip); }));
}

}  // namespace

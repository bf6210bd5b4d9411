// The Linux back end on a real Wayland desktop: headless sway 1.12 with Chromium and Firefox as
// native Wayland clients, from the Debian sid root of the bed (cama_wayland.sh). Each browser's
// PiP window is opened by a real key (wtype's virtual keyboard: user activation for Chromium's
// page, Firefox's own Ctrl+Shift+]), found by the program's own rule among the compositor's
// windows, sized by the program's own move to three quarters of the 1920x1080 output, and
// closed; the browser's main window and a second ordinary window of it are never taken for
// it, never moved and never closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pip/conversor_pip.h"
#include "plataforma/hechos.h"
#include "plataforma/linux/escritorio_sway.h"
#include "plataforma/linux/ipc_sway.h"
#include "plataforma/plataforma.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plataforma::Ventana;

// How the bed runs a program of its root: "bash <raiz_debian.sh> ejecutar <root>".
std::vector<std::string> en_raiz(std::vector<std::string> orden) {
    const char* guion = std::getenv("TAMBOREL_RAIZ_GUION");
    const char* raiz = std::getenv("TAMBOREL_RAIZ_WAYLAND");
    std::vector<std::string> r{"bash", guion ? guion : "", "ejecutar", raiz ? raiz : ""};
    r.insert(r.end(), orden.begin(), orden.end());
    return r;
}

// Keys as the user types them, through the root's wtype, to the focused window.
void teclas(const std::vector<std::string>& argumentos) {
    std::vector<std::string> orden{"wtype"};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    const pid_t p = procesos_prueba::lanzar(en_raiz(orden));
    ASSERT_EQ(procesos_prueba::esperar_fin(p, 30s), 0);
}

// Any key on the page asks for PiP: a key is a user activation, as a click is.
const std::string PAGINA = R"(<!doctype html><html><head><title>Pagina Tamborel</title></head>
<body style="margin:0;background:#808080;height:100vh">
<video id="v" src="clip.webm" autoplay muted loop playsinline width="640" height="360"></video>
<script>
const v = document.getElementById('v');
document.addEventListener('keydown', () => { v.play(); v.requestPictureInPicture(); });
</script></body></html>)";

// Whether sway floats the window: only the program's move of the PiP window floats one.
bool flotante(Ventana v) {
    const auto arbol = sway::preguntar(sway::Mensaje::get_tree);
    const auto lista = arbol ? sway::leer_arbol(*arbol) : std::nullopt;
    if (!lista) return false;
    for (const auto& w : *lista) {
        if (plataforma::por_sway::ventana_de_sway(w.id) == v) return w.flotante;
    }
    return false;
}

struct Vista {
    Ventana ventana;
    plataforma::DescripcionVentana d;
};

std::vector<Vista> ventanas_de(plataforma::Pid pid) {
    std::vector<Vista> r;
    try {
        const auto lista = plataforma::enumerar_ventanas();
        for (const auto& d : plataforma::describir_ventanas(lista)) {
            if (d.existe && d.pid == pid) r.push_back({d.ventana, d});
        }
    } catch (const plataforma::ErrorPlataforma&) {
    }
    return r;
}

bool es_pip(const plataforma::DescripcionVentana& d) {
    try {
        return hechos::es_ventana_pip(d, plataforma::nombre_ejecutable(*d.pid),
                                      plataforma::tamano_pantalla());
    } catch (const plataforma::ErrorPlataforma&) {
        return false;
    }
}

struct Navegador {
    std::string nombre;
    std::vector<std::string> orden;  // before the page's address
    std::vector<std::string> tecla;  // wtype's arguments for the key that opens PiP
};

void PrintTo(const Navegador& n, std::ostream* os) { *os << n.nombre; }

class PipSway : public ::testing::TestWithParam<Navegador> {
  protected:
    void SetUp() override {
        if (!plataforma::por_sway::disponible()) GTEST_SKIP() << "sin sway (cama_wayland.sh)";
        std::ofstream(carpeta_ / "pagina.html") << PAGINA;
        // Six seconds of colours, looped by the page.
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i "
                               "testsrc=size=640x360:rate=25:duration=6 -c:v libvpx -b:v 500k " +
                               (carpeta_ / "clip.webm").string())
                                  .c_str()),
                  0);
        fs::create_directories(carpeta_ / "perfil");
        // Firefox's profile: no first-run pages, its language pinned (its PiP window's title
        // is in it), the clip allowed to play by itself.
        std::ofstream(carpeta_ / "perfil/user.js")
            << "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
               "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
               "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
               "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
               "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
               "user_pref(\"media.autoplay.default\", 0);\n"
               "user_pref(\"intl.locale.requested\", \"en-US\");\n";
        navegador_ = lanzar({"file://" + (carpeta_ / "pagina.html").string()});
    }
    void TearDown() override {
        if (navegador_ > 0) {
            procesos_prueba::detener(navegador_, true);
            kill(-navegador_, SIGKILL);
        }
    }

    pid_t lanzar(const std::vector<std::string>& mas) {
        std::vector<std::string> orden;
        for (std::string a : GetParam().orden) {
            const auto perfil = a.find("PERFIL");
            if (perfil != std::string::npos) a.replace(perfil, 6, (carpeta_ / "perfil").string());
            orden.push_back(a);
        }
        orden.insert(orden.end(), mas.begin(), mas.end());
        return procesos_prueba::lanzar(en_raiz(orden), procesos_prueba::salida_nula(),
                                       procesos_prueba::salida_nula(), true);
    }

    prueba::CarpetaTemporal carpeta_{"tamborel_sway"};
    pid_t navegador_ = -1;
};

TEST_P(PipSway, LaVentanaPipSeEncuentraSeDimensionaYSeCierraSinTocarLasOtras) {
    // The page's window, titled by the page once it has loaded.
    std::optional<Vista> principal;
    ASSERT_TRUE(procesos_prueba::esperar_que(
        [&] {
            for (const Vista& v : ventanas_de(navegador_)) {
                if (v.d.titulo.rfind("Pagina Tamborel", 0) == 0) principal = v;
            }
            return principal.has_value();
        },
        90s))
        << "Chromium no abrió la página";
    EXPECT_TRUE(principal->d.nativa_wayland);
    EXPECT_FALSE(es_pip(principal->d));

    // A second ordinary window of the same browser (its own process takes the request).
    const pid_t segundo = lanzar({"--new-window", "about:blank"});
    procesos_prueba::esperar_fin(segundo, 30s);
    std::optional<Vista> otra;
    ASSERT_TRUE(procesos_prueba::esperar_que(
        [&] {
            for (const Vista& v : ventanas_de(navegador_)) {
                if (v.ventana != principal->ventana) otra = v;
            }
            return otra.has_value();
        },
        60s));
    EXPECT_FALSE(es_pip(otra->d));

    // The key goes to the page's window, focused by the compositor as a user's click would.
    std::optional<Vista> pip;
    for (int intento = 0; intento < 5 && !pip; ++intento) {
        ASSERT_TRUE(plataforma::traer_al_frente(principal->ventana));
        teclas(GetParam().tecla);
        procesos_prueba::esperar_que(
            [&] {
                for (const Vista& v : ventanas_de(navegador_)) {
                    if (es_pip(v.d)) pip = v;
                }
                return pip.has_value();
            },
            10s);
    }
    ASSERT_TRUE(pip) << "Chromium no abrió su ventana PiP";
    EXPECT_TRUE(pip->d.nativa_wayland);
    if (GetParam().nombre == "chromium") {
        EXPECT_EQ(pip->d.clase, "");
    }
    EXPECT_TRUE(plataforma::por_sway::identificador_ventana(pip->ventana).has_value());

    const conversor_pip::Conversion c = conversor_pip::maximizar_pip(pip->ventana);
    EXPECT_EQ(c.sw, 1920);
    EXPECT_EQ(c.sh, 1080);
    EXPECT_EQ(c.aw, 1440);
    EXPECT_EQ(c.ah, 810);
    EXPECT_EQ(plataforma::rectangulo_ventana(pip->ventana),
              (plataforma::Rectangulo{240, 40, 1680, 850}));
    EXPECT_TRUE(flotante(pip->ventana));
    // Still the PiP window by the rule after the move.
    EXPECT_TRUE(es_pip(plataforma::describir_ventanas({pip->ventana}).front()));

    // The browser's other windows stay tiled where sway put them once the PiP window left the
    // layout: the close moves them no more.
    const auto antes_principal = plataforma::rectangulo_ventana(principal->ventana);
    const auto antes_otra = plataforma::rectangulo_ventana(otra->ventana);
    ASSERT_TRUE(plataforma::cerrar_ventana(pip->ventana));
    EXPECT_TRUE(
        procesos_prueba::esperar_que([&] { return !plataforma::es_ventana(pip->ventana); }, 30s));
    for (const Vista* v : {&*principal, &*otra}) {
        EXPECT_TRUE(plataforma::es_ventana(v->ventana));
        EXPECT_FALSE(flotante(v->ventana));
    }
    EXPECT_EQ(plataforma::rectangulo_ventana(principal->ventana), antes_principal);
    EXPECT_EQ(plataforma::rectangulo_ventana(otra->ventana), antes_otra);
}

INSTANTIATE_TEST_SUITE_P(
    Navegadores, PipSway,
    ::testing::Values(
        Navegador{"chromium",
                  {"chromium", "--ozone-platform=wayland", "--no-sandbox", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", "--disable-gpu", "--lang=en-US",
                   "--autoplay-policy=no-user-gesture-required", "--user-data-dir=PERFIL"},
                  {"p"}},
        Navegador{
            "firefox",
            {"env", "MOZ_ENABLE_WAYLAND=1", "firefox-esr", "--profile", "PERFIL"},
            {"-M", "ctrl", "-M", "shift", "-k", "bracketright", "-m", "shift", "-m", "ctrl"}}),
    [](const auto& caso) { return caso.param.nombre; });

}  // namespace

// The program's own chooser for xdg-desktop-portal-wlr, on a sway session (the stand-in socket):
// its configuration is the user's with the chooser replaced, the user's file untouched; its
// script answers the window the program named once, and then runs the user's own chooser; a
// folder whose name holds a quote stays one word in the commands. Where the portal's program
// is not installed (this machine) nothing claims that the portal will choose.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "plataforma/linux/escritorio_sway.h"
#include "plataforma/plataforma.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/unidad/sway/servidor_sway_falso.h"

namespace {

namespace fs = std::filesystem;
using plataforma::por_sway::ventana_de_sway;

std::string leer(const fs::path& ruta) {
    std::ifstream f(ruta);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// What the portal would read from the chooser: its standard output.
std::string ejecutar(const std::string& orden) {
    FILE* p = popen(orden.c_str(), "r");
    if (!p) return "";
    std::string r;
    char b[256];
    while (std::fgets(b, sizeof(b), p)) r += b;
    pclose(p);
    return r;
}

const std::string CONFIG_USUARIO =
    "[screencast]\nmax_fps=30\nchooser_type = simple\nchooser_cmd = echo 'Monitor: HEADLESS-1'\n"
    "output_name=HEADLESS-1\n";

class PortalSway : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        setenv("WAYLAND_DISPLAY", "wayland-1", 1);
        setenv("SWAYSOCK", (carpeta_ / "sway.sock").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (carpeta_ / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (carpeta_ / "config").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "sway", 1);
        fs::create_directories(carpeta_ / "run");
        fs::create_directories(carpeta_ / "config/xdg-desktop-portal-wlr");
        std::ofstream(carpeta_ / "config/xdg-desktop-portal-wlr/config") << CONFIG_USUARIO;
        servidor_.emplace((carpeta_ / "sway.sock").string());
        prueba::VentanaFalsa pip;
        pip.id = 12;
        pip.pid = 4101;
        pip.app_id = "";
        pip.ancho = 600;
        pip.alto = 400;
        pip.identificador = "f00d-c0de";
        prueba::VentanaFalsa x;
        x.id = 13;
        x.pid = 4200;
        x.shell = "xwayland";
        x.x11 = 0x200003;
        servidor_->poner({pip, x});
    }
    void TearDown() override {
        servidor_.reset();
        for (const char* v : {"WAYLAND_DISPLAY", "SWAYSOCK", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME",
                              "XDG_CURRENT_DESKTOP"}) {
            unsetenv(v);
        }
    }

    prueba::CarpetaTemporal carpeta_{"tamborel_it's"};
    std::optional<prueba::ServidorSwayFalso> servidor_;
    fs::path propia() const { return carpeta_ / "run/tamborel-portal"; }
};

TEST_F(PortalSway, LaConfiguracionPropiaEsLaDelUsuarioConElElectorDelPrograma) {
    ASSERT_TRUE(plataforma::captura_por_portal(ventana_de_sway(12)));
    // No xdg-desktop-portal-wlr here: the files are written, and no choice is promised.
    EXPECT_FALSE(plataforma::elegir_en_portal(ventana_de_sway(12)));

    EXPECT_EQ(leer(carpeta_ / "config/xdg-desktop-portal-wlr/config"), CONFIG_USUARIO);
    const std::string config = leer(propia() / "config");
    const std::string guion = (propia() / "elegir.sh").string();
    std::string guion_citado = "'";
    for (char c : guion) guion_citado += c == '\'' ? std::string("'\\''") : std::string(1, c);
    guion_citado += "'";
    EXPECT_EQ(config, "[screencast]\nchooser_type=simple\nchooser_cmd=/bin/sh " + guion_citado +
                          "\nmax_fps=30\noutput_name=HEADLESS-1\n");
    EXPECT_EQ(fs::status(propia()).permissions() & fs::perms::all, fs::perms::owner_all);

    // As the portal runs it: /bin/sh -c <chooser_cmd>.
    const std::string orden = "/bin/sh " + guion_citado;
    EXPECT_EQ(ejecutar(orden), "Window: f00d-c0de\n");
    // Once: the next request, ours or another program's, is the user's to answer.
    EXPECT_EQ(ejecutar(orden), "Monitor: HEADLESS-1\n");
    EXPECT_FALSE(fs::exists(propia() / "eleccion"));
}

TEST_F(PortalSway, SinElectorDelUsuarioSuRespaldoEsElDelPortal) {
    std::ofstream(carpeta_ / "config/xdg-desktop-portal-wlr/config") << "[screencast]\nmax_fps=5\n";
    plataforma::elegir_en_portal(ventana_de_sway(12));
    const std::string guion = leer(propia() / "elegir.sh");
    EXPECT_NE(guion.find("slurp -f"), std::string::npos) << guion;
}

TEST_F(PortalSway, SoloUnaVentanaNativaConIdentificadorSeElige) {
    // XWayland's window is captured by X11's capture; a window gone names nothing.
    EXPECT_FALSE(plataforma::captura_por_portal(0x200003));
    EXPECT_FALSE(plataforma::elegir_en_portal(0x200003));
    EXPECT_FALSE(plataforma::captura_por_portal(ventana_de_sway(99)));
    EXPECT_FALSE(plataforma::elegir_en_portal(ventana_de_sway(99)));
    prueba::VentanaFalsa sin_id;
    sin_id.id = 12;
    sin_id.pid = 4101;
    servidor_->poner({sin_id});
    EXPECT_FALSE(plataforma::elegir_en_portal(ventana_de_sway(12)));
    EXPECT_FALSE(fs::exists(propia() / "eleccion"));
}

}  // namespace

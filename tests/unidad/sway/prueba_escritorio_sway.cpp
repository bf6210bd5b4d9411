// The Linux seam on a Wayland session with sway, against a stand-in for sway's IPC socket: the
// windows listed and described as the compositor shows them (XWayland's by their XIDs), a
// PiP window floated, sized and placed and then closed by commands for it alone, the screen
// read from the outputs, the session chosen by its variables, and a compositor that breaks
// off or stops answering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "plataforma/hechos.h"
#include "plataforma/linux/escritorio_sway.h"
#include "plataforma/plataforma.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/unidad/sway/servidor_sway_falso.h"

namespace {

using plataforma::Ventana;
using plataforma::por_sway::es_de_sway;
using plataforma::por_sway::ventana_de_sway;
using prueba::ServidorSwayFalso;
using prueba::VentanaFalsa;

constexpr std::int64_t PID_CHROMIUM = 4101;
constexpr std::uint32_t XID = 0x200003;

VentanaFalsa ventana(std::int64_t id, std::int64_t pid, int x, int y, int ancho, int alto) {
    VentanaFalsa v;
    v.id = id;
    v.pid = pid;
    v.x = x;
    v.y = y;
    v.ancho = ancho;
    v.alto = alto;
    return v;
}

VentanaFalsa principal_chromium() {
    VentanaFalsa v = ventana(11, PID_CHROMIUM, 0, 0, 1920, 1080);
    v.app_id = "chromium";
    v.titulo = "Vídeo - Chromium";
    return v;
}
// As it first arrives: no title yet, and an empty app_id.
VentanaFalsa pip_chromium() {
    VentanaFalsa v = ventana(12, PID_CHROMIUM, 660, 340, 600, 400);
    v.app_id = "";
    v.flotante = true;
    v.identificador = "f00d";
    return v;
}
VentanaFalsa otra_xwayland() {
    VentanaFalsa v = ventana(13, 4200, 10, 10, 300, 200);
    v.shell = "xwayland";
    v.x11 = XID;
    return v;
}
VentanaFalsa en_scratchpad() {
    VentanaFalsa v = ventana(14, 4300, 0, 0, 500, 300);
    v.app_id = "foot";
    v.titulo = "foot";
    v.flotante = true;
    v.escondida = true;
    return v;
}

class EscritorioSway : public ::testing::Test {
  protected:
    void SetUp() override {
        unsetenv("DISPLAY");  // no X11 to fall back on: only the stand-in answers
        setenv("WAYLAND_DISPLAY", "wayland-1", 1);
        setenv("SWAYSOCK", ruta_.c_str(), 1);
        servidor_.poner({principal_chromium(), pip_chromium(), otra_xwayland(), en_scratchpad()});
    }
    void TearDown() override {
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SWAYSOCK");
    }

    prueba::CarpetaTemporal carpeta_{"tamborel_sway"};
    std::string ruta_ = carpeta_.ruta() + "/sway-ipc.sock";
    ServidorSwayFalso servidor_{ruta_};
};

TEST_F(EscritorioSway, ListaLasVentanasFlotantesPrimeroYLasDeXWaylandPorSuXid) {
    const std::vector<Ventana> esperadas = {ventana_de_sway(12), ventana_de_sway(11), XID,
                                            ventana_de_sway(14)};
    EXPECT_EQ(plataforma::enumerar_ventanas(), esperadas);
    EXPECT_TRUE(es_de_sway(ventana_de_sway(12)));
    EXPECT_FALSE(es_de_sway(XID));
}

TEST_F(EscritorioSway, DescribeCadaVentanaComoLasPreguntasSueltas) {
    const Ventana pip = ventana_de_sway(12);
    const Ventana principal = ventana_de_sway(11);
    const Ventana escondida = ventana_de_sway(14);
    const auto d = plataforma::describir_ventanas({pip, principal, escondida, ventana_de_sway(99)});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_TRUE(d[0].existe && d[0].visible && d[0].nativa_wayland);
    EXPECT_EQ(d[0].clase, "");
    EXPECT_EQ(d[0].titulo, "");
    EXPECT_EQ(d[0].rol, std::nullopt);
    EXPECT_EQ(d[0].pid, PID_CHROMIUM);
    EXPECT_EQ(d[0].rectangulo, (plataforma::Rectangulo{660, 340, 1260, 740}));
    EXPECT_EQ(d[1].clase, "chromium");
    EXPECT_EQ(d[1].titulo, "Vídeo - Chromium");
    EXPECT_TRUE(d[2].minimizada);
    EXPECT_FALSE(d[3].existe);
    EXPECT_EQ(d[3].ventana, ventana_de_sway(99));

    EXPECT_EQ(plataforma::clase_ventana(principal), "chromium");
    EXPECT_EQ(plataforma::instancia_ventana(pip), "");
    EXPECT_EQ(plataforma::pid_de_ventana(pip), PID_CHROMIUM);
    EXPECT_EQ(plataforma::rectangulo_ventana(pip), d[0].rectangulo);
    EXPECT_TRUE(plataforma::esta_minimizada(escondida));
    EXPECT_FALSE(plataforma::esta_minimizada(pip));
    EXPECT_FALSE(plataforma::siempre_encima(pip));
    EXPECT_FALSE(plataforma::tiene_dueno(pip));
    EXPECT_FALSE(plataforma::con_minimizar(principal));
    EXPECT_EQ(plataforma::por_sway::identificador_ventana(pip), "f00d");
}

TEST_F(EscritorioSway, UnaVentanaDeEsteProcesoNoDiceSuTitulo) {
    VentanaFalsa propia = principal_chromium();
    propia.pid = getpid();
    servidor_.poner({propia});
    const auto d = plataforma::describir_ventanas({ventana_de_sway(11)});
    EXPECT_TRUE(d[0].propia);
    EXPECT_EQ(d[0].titulo, "");
}

TEST_F(EscritorioSway, MueveYCierraSoloLaVentanaPipYLeeSuMarcoDeRect) {
    const Ventana pip = ventana_de_sway(12);
    ASSERT_TRUE(plataforma::mover_ventana(pip, 240, 135, 1440, 810));
    EXPECT_EQ(plataforma::rectangulo_ventana(pip), (plataforma::Rectangulo{240, 135, 1680, 945}));
    ASSERT_TRUE(plataforma::cerrar_ventana(pip));
    EXPECT_FALSE(plataforma::es_ventana(pip));
    const std::vector<std::string> ordenes = {
        "[con_id=12] fullscreen disable, floating enable, resize set 1440 810, move absolute "
        "position 240 135",
        "[con_id=12] kill"};
    EXPECT_EQ(servidor_.ordenes(), ordenes);
    // The main window is where it was, and was never named.
    const auto quedan = servidor_.ventanas();
    ASSERT_EQ(quedan.size(), 3u);
    EXPECT_EQ(quedan[0].id, 11);
    EXPECT_EQ(quedan[0].ancho, 1920);
    EXPECT_FALSE(quedan[0].flotante);
}

TEST_F(EscritorioSway, UnaVentanaQueSeFueFallaSinOrdenarNadaAOtra) {
    const Ventana ida = ventana_de_sway(77);
    EXPECT_FALSE(plataforma::es_ventana(ida));
    EXPECT_EQ(plataforma::titulo_ventana(ida), "");
    EXPECT_THROW(plataforma::rectangulo_ventana(ida), plataforma::ErrorPlataforma);
    EXPECT_THROW(plataforma::pid_de_ventana(ida), plataforma::ErrorPlataforma);
    EXPECT_FALSE(plataforma::mover_ventana(ida, 0, 0, 10, 10));
    EXPECT_FALSE(plataforma::cerrar_ventana(ida));
    EXPECT_EQ(servidor_.ventanas().size(), 4u);
}

TEST_F(EscritorioSway, LaPantallaEsLaSalidaEnfocadaSiNoLaPrimeraActiva) {
    servidor_.poner({}, {{"HEADLESS-0", false, false, 0, 0, 800, 600},
                         {"HEADLESS-1", true, false, 0, 0, 1280, 720},
                         {"HEADLESS-2", true, true, 1280, 0, 1920, 1080}});
    EXPECT_EQ(plataforma::rectangulo_pantalla(), (plataforma::Rectangulo{1280, 0, 3200, 1080}));
    EXPECT_EQ(plataforma::tamano_pantalla().ancho, 1920);
    servidor_.poner({}, {{"HEADLESS-1", true, false, 0, 0, 1280, 720}});
    EXPECT_EQ(plataforma::tamano_pantalla().alto, 720);
    servidor_.poner({}, {{"HEADLESS-0", false, false, 0, 0, 800, 600}});
    EXPECT_THROW(plataforma::rectangulo_pantalla(), plataforma::ErrorPlataforma);
}

// A SWAYSOCK left in an X11 session names no compositor of ours.
TEST_F(EscritorioSway, SinWaylandDisplayNoSePreguntaASway) {
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_THROW(plataforma::enumerar_ventanas(), plataforma::ErrorPlataforma);
    EXPECT_FALSE(plataforma::por_sway::disponible());
    EXPECT_EQ(servidor_.conexiones(), 0);
}

TEST_F(EscritorioSway, UnaRespuestaCortadaFallaYLaSiguientePreguntaVuelveAConectar) {
    const Ventana pip = ventana_de_sway(12);
    ASSERT_TRUE(plataforma::es_ventana(pip));
    servidor_.fallar(ServidorSwayFalso::Falla::cortar_respuesta);
    EXPECT_FALSE(plataforma::es_ventana(pip));
    servidor_.fallar(ServidorSwayFalso::Falla::ninguna);
    EXPECT_TRUE(plataforma::es_ventana(pip));
    EXPECT_GE(servidor_.conexiones(), 2);
}

// The question fails at its deadline instead of holding the scan for ever.
TEST_F(EscritorioSway, UnSwayQueNoRespondeHaceFallarLaPregunta) {
    servidor_.fallar(ServidorSwayFalso::Falla::no_responder);
    EXPECT_THROW(plataforma::enumerar_ventanas(), plataforma::ErrorPlataforma);
    servidor_.fallar(ServidorSwayFalso::Falla::ninguna);
    EXPECT_EQ(plataforma::enumerar_ventanas().size(), 4u);
}

// The identity rule for a native Wayland window, on the descriptions the back end gives.
struct CasoPip {
    std::string nombre;
    std::string proceso;
    std::optional<std::string> app_id;
    std::optional<std::string> titulo;
    int ancho;
    bool es_pip;
};

void PrintTo(const CasoPip& c, std::ostream* os) { *os << c.nombre; }

class ReglaPipWayland : public EscritorioSway, public ::testing::WithParamInterface<CasoPip> {};

TEST_P(ReglaPipWayland, SeDistingueComoLaDescribeSway) {
    const CasoPip& c = GetParam();
    VentanaFalsa v = pip_chromium();
    v.app_id = c.app_id;
    v.titulo = c.titulo;
    v.ancho = c.ancho;
    servidor_.poner({v});
    const auto d = plataforma::describir_ventanas({ventana_de_sway(v.id)});
    EXPECT_EQ(hechos::es_ventana_pip(d[0], c.proceso, plataforma::tamano_pantalla()), c.es_pip);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ReglaPipWayland,
    ::testing::Values(
        CasoPip{"pip_de_chromium_sin_titulo_aun", "chromium", "", std::nullopt, 600, true},
        CasoPip{"pip_de_chromium_con_app_id_nulo", "chromium", std::nullopt, "Picture in picture",
                600, true},
        // Its title is in the browser's language and is never asked.
        CasoPip{"pip_de_chromium_en_espanol", "chromium", "", "Imagen en imagen", 600, true},
        CasoPip{"principal_de_chromium", "chromium", "chromium", "Picture in picture", 600, false},
        // Tiled by sway, its size is the layout's.
        CasoPip{"pip_de_chromium_en_mosaico_del_ancho_de_la_pantalla", "chromium", "", std::nullopt,
                1920, true},
        CasoPip{"sin_app_id_de_otro_programa", "foot", "", std::nullopt, 600, false},
        CasoPip{"pip_de_firefox", "firefox", "firefox", "Picture-in-Picture", 600, true},
        CasoPip{"pip_de_firefox_esr", "firefox-esr", "firefox-esr", "Picture-in-Picture", 600,
                true},
        CasoPip{"principal_de_firefox", "firefox", "firefox",
                "Picture-in-Picture — Mozilla Firefox", 600, false},
        CasoPip{"firefox_sin_titulo_aun", "firefox", "firefox", std::nullopt, 600, false},
        CasoPip{"titulo_de_pip_en_otro_programa", "foot", "foot", "Picture-in-Picture", 600,
                false}),
    [](const auto& caso) { return caso.param.nombre; });

}  // namespace

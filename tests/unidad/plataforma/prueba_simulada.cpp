// The simulated desktop itself: the other units' tests rely on it behaving like the real one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "plataforma/plataforma.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/archivos_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/comun/descripcion_por_llamadas.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class Simulada : public ::testing::Test {
  protected:
    void SetUp() override { simulada::reiniciar(); }
};

TEST_F(Simulada, VentanasEnOrdenConSusDatos) {
    auto a = simulada::agregar_ventana({.pid = 7,
                                        .ejecutable = "Chrome.EXE",
                                        .clase = "C",
                                        .titulo = "t",
                                        .rect = {1, 2, 30, 40}});
    auto b = simulada::agregar_ventana({.pid = 8, .ejecutable = "", .minimizada = true});
    EXPECT_EQ(plataforma::enumerar_ventanas(), (std::vector<plataforma::Ventana>{a, b}));
    EXPECT_EQ(plataforma::clase_ventana(a), "C");
    EXPECT_EQ(plataforma::rectangulo_ventana(a).ancho(), 29);
    EXPECT_TRUE(plataforma::esta_minimizada(b));
    EXPECT_TRUE(plataforma::es_visible(b));
    EXPECT_EQ(plataforma::nombre_ejecutable(7), "chrome.exe");
    // An unnameable owner and an unknown pid are both failures, as OpenProcess gives them.
    EXPECT_THROW(plataforma::nombre_ejecutable(8), plataforma::ErrorPlataforma);
    EXPECT_THROW(plataforma::nombre_ejecutable(9), plataforma::ErrorPlataforma);
    simulada::agregar_proceso(9, "OBS64.exe");
    EXPECT_EQ(plataforma::nombre_ejecutable(9), "obs64.exe");
    EXPECT_EQ(plataforma::procesos(), (std::vector<std::string>{"OBS64.exe", "Chrome.EXE", ""}));
}

// The description of a list says what the single questions say of each of its windows.
TEST_F(Simulada, LaDescripcionDiceLoQueLasPreguntasSueltas) {
    const auto normal = simulada::agregar_ventana({.pid = 7,
                                                   .ejecutable = "chrome.exe",
                                                   .clase = "C",
                                                   .titulo = "t",
                                                   .rect = {1, 2, 30, 40}});
    const auto encima = simulada::agregar_ventana({.pid = 7,
                                                   .ejecutable = "chrome.exe",
                                                   .titulo = "pip",
                                                   .rect = {5, 5, 400, 230},
                                                   .encima = true});
    const auto minimizada = simulada::agregar_ventana(
        {.pid = 8, .titulo = "m", .rect = {-32000, -32000, -31840, -31972}, .minimizada = true});
    const auto oculta = simulada::agregar_ventana({.pid = 9, .visible = false});
    const auto con_dueno = simulada::agregar_ventana({.pid = 9, .con_dueno = true});
    const auto ida = simulada::agregar_ventana({.pid = 10, .titulo = "ida"});
    simulada::quitar_ventana(ida);
    // One of the program's own: its title is never read.
    const auto propia = simulada::agregar_ventana({.pid = plataforma::proceso_propio(),
                                                   .clase = "Qt",
                                                   .titulo = "panel",
                                                   .maximizable = true,
                                                   .herramienta = true,
                                                   .rol = "r"});
    const std::vector<plataforma::Ventana> lista{normal,    encima, minimizada, oculta,
                                                 con_dueno, ida,    0,          propia};

    const auto descritas = plataforma::describir_ventanas(lista);
    EXPECT_EQ(prueba::texto(descritas), prueba::texto(prueba::describir_por_llamadas(lista)));
    ASSERT_EQ(descritas.size(), lista.size());
    EXPECT_EQ(prueba::texto(descritas[1]),
              std::to_string(encima) +
                  " existe=1 visible=1 minimizada=0 dueno=0 encima=1 maximizable=0 "
                  "herramienta=0 propia=0 titulo=[pip] rol=- clase=[] instancia=[] pid=7 "
                  "marco=5,5 395x225");
    EXPECT_EQ(prueba::texto(descritas[5]),
              std::to_string(ida) +
                  " existe=0 visible=0 minimizada=0 dueno=0 encima=0 maximizable=0 "
                  "herramienta=0 propia=0 titulo=[] rol=- clase=- instancia=- pid=- marco=-");
    EXPECT_EQ(prueba::texto(descritas[7]),
              std::to_string(propia) +
                  " existe=1 visible=1 minimizada=0 dueno=0 encima=0 maximizable=1 "
                  "herramienta=1 propia=1 titulo=[] rol=[r] clase=[Qt] instancia=[Qt] pid=40000 "
                  "marco=0,0 0x0");
    EXPECT_FALSE(descritas[0].encima);
    EXPECT_TRUE(descritas[2].minimizada);
    EXPECT_FALSE(descritas[3].visible);
    EXPECT_TRUE(descritas[4].con_dueno);
    EXPECT_TRUE(plataforma::describir_ventanas({}).empty());

    // A window that loses its always-on-top state between two looks.
    EXPECT_TRUE(plataforma::siempre_encima(encima));
    simulada::modificar_ventana(encima, [](simulada::DatosVentana& d) { d.encima = false; });
    EXPECT_FALSE(plataforma::siempre_encima(encima));
    EXPECT_FALSE(plataforma::describir_ventanas({encima}).front().encima);
}

TEST_F(Simulada, UnaVentanaIdaFallaComoLaReal) {
    auto v = simulada::agregar_ventana({.pid = 1, .titulo = "x"});
    simulada::quitar_ventana(v);
    EXPECT_FALSE(plataforma::es_ventana(v));
    EXPECT_FALSE(plataforma::es_visible(v));
    EXPECT_EQ(plataforma::titulo_ventana(v), "");
    EXPECT_THROW(plataforma::clase_ventana(v), plataforma::ErrorPlataforma);
    EXPECT_THROW(plataforma::rectangulo_ventana(v), plataforma::ErrorPlataforma);
    EXPECT_THROW(plataforma::pid_de_ventana(v), plataforma::ErrorPlataforma);
    EXPECT_FALSE(plataforma::siempre_encima(v));
    EXPECT_FALSE(plataforma::mover_ventana(v, 0, 0, 10, 10));
    EXPECT_FALSE(plataforma::cerrar_ventana(v));
    EXPECT_TRUE(simulada::cierres().empty());
}

TEST_F(Simulada, MovimientosYSusFallos) {
    auto v = simulada::agregar_ventana({.rect = {0, 0, 100, 100}});
    EXPECT_TRUE(plataforma::mover_ventana(v, 10, 20, 300, 200));
    EXPECT_EQ(plataforma::rectangulo_ventana(v).derecha, 310);
    simulada::mover_limita(v, 400, 50);
    EXPECT_TRUE(plataforma::mover_ventana(v, 0, 0, 300, 200));
    EXPECT_EQ(plataforma::rectangulo_ventana(v).ancho(), 400);
    EXPECT_EQ(plataforma::rectangulo_ventana(v).alto(), 200);
    simulada::mover_falla(v);
    EXPECT_FALSE(plataforma::mover_ventana(v, 5, 5, 500, 500));
    EXPECT_EQ(plataforma::rectangulo_ventana(v).izquierda, 0);
}

// A test places the primary screen beside another monitor; the size is always the rectangle's.
TEST_F(Simulada, LaPantallaConSuOrigen) {
    auto texto = [] {
        const plataforma::Rectangulo r = plataforma::rectangulo_pantalla();
        const plataforma::Tamano t = plataforma::tamano_pantalla();
        return std::to_string(r.izquierda) + "," + std::to_string(r.arriba) + " " +
               std::to_string(r.ancho()) + "x" + std::to_string(r.alto()) + " " +
               std::to_string(t.ancho) + "x" + std::to_string(t.alto);
    };
    EXPECT_EQ(texto(), "0,0 1920x1080 1920x1080");
    simulada::pantalla(1366, 768);
    EXPECT_EQ(texto(), "0,0 1366x768 1366x768");
    simulada::pantalla(1280, 1024, 1920, 56);
    EXPECT_EQ(texto(), "1920,56 1280x1024 1280x1024");
    simulada::reiniciar();
    EXPECT_EQ(texto(), "0,0 1920x1080 1920x1080");
}

TEST_F(Simulada, DesapareceEnLaLlamadaElegida) {
    auto v = simulada::agregar_ventana({.clase = "K", .titulo = "t"});
    simulada::desaparecer_en_llamada(v, 3);
    EXPECT_EQ(plataforma::titulo_ventana(v), "t");
    EXPECT_TRUE(plataforma::es_visible(v));
    EXPECT_THROW(plataforma::clase_ventana(v), plataforma::ErrorPlataforma);
    EXPECT_TRUE(plataforma::enumerar_ventanas().empty());
    simulada::lista_falla();
    EXPECT_THROW(plataforma::enumerar_ventanas(), plataforma::ErrorPlataforma);
}

TEST_F(Simulada, LosGanchosPuedenUsarLaPlataforma) {
    auto v = simulada::agregar_ventana({});
    simulada::al_cerrar([](plataforma::Ventana w) { simulada::quitar_ventana(w); });
    simulada::al_terminar([](plataforma::Pid) { plataforma::escribir_linea("fin"); });
    EXPECT_TRUE(plataforma::cerrar_ventana(v));
    const plataforma::Pid pid = plataforma::lanzar("obs64.exe", {}, "");
    simulada::agregar_proceso(pid, "obs64.exe");
    EXPECT_TRUE(plataforma::terminar_proceso_lanzado(pid));
    EXPECT_FALSE(plataforma::es_ventana(v));
    EXPECT_EQ(simulada::cierres(), std::vector<plataforma::Ventana>{v});
    EXPECT_EQ(simulada::terminados(), std::vector<plataforma::Pid>{pid});
    EXPECT_EQ(simulada::salida(), std::vector<std::string>{"fin"});
}

// Only what lanzar started can be ended by force, and it takes its windows with it; the end of
// any process is waited for on the virtual clock, which a process already gone does not spend.
TEST_F(Simulada, SoloLoLanzadoSeTerminaYSuFinSeEsperaEnElReloj) {
    const plataforma::Pid lanzado = plataforma::lanzar("obs64.exe", {}, "");
    const auto suya = simulada::agregar_ventana({.pid = lanzado, .ejecutable = "obs64.exe"});
    const auto ajena = simulada::agregar_ventana({.pid = 9, .ejecutable = "obs64.exe"});
    EXPECT_FALSE(plataforma::terminar_proceso_lanzado(9));
    EXPECT_FALSE(plataforma::esperar_fin_proceso(lanzado, std::chrono::milliseconds{0}));
    EXPECT_FALSE(plataforma::esperar_fin_proceso(9, std::chrono::seconds{2}));
    EXPECT_EQ(simulada::tiempo(), std::chrono::seconds{2});
    EXPECT_TRUE(plataforma::terminar_proceso_lanzado(lanzado));
    EXPECT_FALSE(plataforma::es_ventana(suya));
    EXPECT_TRUE(plataforma::es_ventana(ajena));
    EXPECT_TRUE(plataforma::esperar_fin_proceso(lanzado, std::chrono::seconds{5}));
    EXPECT_EQ(simulada::tiempo(), std::chrono::seconds{2});
    EXPECT_EQ(simulada::terminados(), std::vector<plataforma::Pid>{lanzado});
}

TEST_F(Simulada, RelojVirtualYPuertos) {
    std::chrono::milliseconds visto{0};
    simulada::al_dormir([&](std::chrono::milliseconds) { visto = simulada::tiempo(); });
    auto antes = plataforma::ahora();
    plataforma::dormir(2s);
    EXPECT_EQ(visto, 2s);
    EXPECT_EQ(plataforma::ahora() - antes, 2s);

    simulada::puerto_responde("localhost", 4455, 5s);
    // Closed until 5 s: each failed probe takes its whole time-out.
    EXPECT_FALSE(plataforma::probar_puerto("localhost", 4455, 2s));
    EXPECT_EQ(simulada::tiempo(), 4s);
    EXPECT_FALSE(plataforma::probar_puerto("localhost", 4455, 2s));
    EXPECT_TRUE(plataforma::probar_puerto("localhost", 4455, 2s));
    EXPECT_EQ(simulada::tiempo(), 6s);
    EXPECT_FALSE(plataforma::probar_puerto("127.0.0.1", 4455, 1s));
    simulada::puerto_cerrado("localhost", 4455);
    EXPECT_FALSE(plataforma::probar_puerto("localhost", 4455, 1s));
}

TEST_F(Simulada, LineasEnterasDesdeDosHilos) {
    const std::string a(500, 'a'), b(500, 'b');
    auto escribir = [](const std::string& l, bool error) {
        for (int i = 0; i < 200; ++i) {
            error ? plataforma::escribir_error(l) : plataforma::escribir_linea(l);
        }
    };
    std::thread h1(escribir, a, false), h2(escribir, b, true);
    h1.join();
    h2.join();
    ASSERT_EQ(simulada::registro().size(), 400u);
    for (const auto& l : simulada::registro()) EXPECT_EQ(l.texto, l.error ? b : a);
}

TEST_F(Simulada, TerminarDevuelveElEstado) {
    try {
        plataforma::terminar_proceso(3);
        FAIL();
    } catch (const simulada::FinDeProceso& fin) {
        EXPECT_EQ(fin.estado, 3);
    }
}

TEST_F(Simulada, CriptografiaReal) {
    struct Caso {
        std::string entrada, b64;
    };
    for (const Caso& c : {Caso{"", ""}, Caso{"f", "Zg=="}, Caso{"fo", "Zm8="}, Caso{"foo", "Zm9v"},
                          Caso{"foob", "Zm9vYg=="}, Caso{std::string("\xff\xfe\x00", 3), "//4A"}}) {
        EXPECT_EQ(plataforma::base64(c.entrada), c.b64) << c.entrada;
    }
    EXPECT_EQ(plataforma::base64(plataforma::sha256("abc")),
              "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(plataforma::bytes_aleatorios(16).size(), 16u);
    EXPECT_NE(plataforma::bytes_aleatorios(16), plataforma::bytes_aleatorios(16));
}

class ArchivosSimulados : public Simulada {
  protected:
    prueba::CarpetaTemporal carpeta{"simulada"};
};

TEST_F(ArchivosSimulados, ReemplazoReal) {
    auto ruta = (carpeta / "a.json").string();
    plataforma::reemplazar_archivo_atomico(ruta, "uno");
    EXPECT_EQ(prueba::leer_archivo(ruta), "uno");
    EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(ruta, fs::perms::owner_all | fs::perms::group_read);
    plataforma::reemplazar_archivo_atomico(ruta, "dos");
    EXPECT_EQ(prueba::leer_archivo(ruta), "dos");
    EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read);

    fs::permissions(ruta, fs::perms::owner_read);
    EXPECT_THROW(plataforma::reemplazar_archivo_atomico(ruta, "tres"), plataforma::ErrorPlataforma);
    simulada::escritura_falla();
    fs::permissions(ruta, fs::perms::owner_all);
    EXPECT_THROW(plataforma::reemplazar_archivo_atomico(ruta, "tres"), plataforma::ErrorPlataforma);
    EXPECT_EQ(prueba::leer_archivo(ruta), "dos");
    EXPECT_THROW(plataforma::reemplazar_archivo_atomico((carpeta / "no" / "b").string(), "x"),
                 plataforma::ErrorPlataforma);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta), fs::directory_iterator{}), 1);
}

TEST_F(ArchivosSimulados, RutasYCarpetas) {
    EXPECT_FALSE(plataforma::existe_ruta("C:\\obs64.exe"));
    simulada::agregar_archivo("C:\\obs64.exe");
    EXPECT_TRUE(plataforma::existe_ruta("C:\\obs64.exe"));
    EXPECT_TRUE(plataforma::existe_ruta(carpeta.ruta()));
    auto honda = carpeta / "x" / "y";
    EXPECT_TRUE(plataforma::crear_carpetas(honda.string()));
    EXPECT_TRUE(plataforma::crear_carpetas(honda.string()));
    std::ofstream(carpeta / "tapon") << "x";
    EXPECT_FALSE(plataforma::crear_carpetas((carpeta / "tapon" / "z").string()));
}

}  // namespace

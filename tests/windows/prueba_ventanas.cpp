// The window functions against real Win32 windows of the stand-in programs.
#include <windows.h>

#include <cstdio>

#include "plataforma/plataforma.h"
#include "tests/comun/descripcion_por_llamadas.h"
#include "tests/windows/entorno_windows.h"

namespace {

using namespace entorno_windows;
namespace p = plataforma;

class Ventanas : public ConSustitutos {
  protected:
    // Starts a stand-in and waits for its main (unowned) window to be ready (titled).
    p::Ventana abrir(const std::string& exe, std::vector<std::string> args, p::Pid* pid = nullptr,
                     const std::string& titulo = "Imagen en imagen") {
        args.insert(args.begin(), {"--titulo", titulo});
        const p::Pid lanzado = lanzar_sustituto(exe, args);
        if (pid != nullptr) *pid = lanzado;
        const auto v = esperar_ventana(lanzado, [&](p::Ventana w) {
            return !p::tiene_dueno(w) && p::titulo_ventana(w) == titulo;
        });
        EXPECT_TRUE(v.has_value()) << exe << " no abrió su ventana";
        return v.value_or(0);
    }
};

TEST_F(Ventanas, LaListaMuestraLaVentanaConSuClaseTituloTamanoYDueno) {
    p::Pid pid = 0;
    const auto v =
        abrir("chrome.exe", {"--x", "30", "--y", "50", "--ancho", "420", "--alto", "260"}, &pid,
              "Imagen en imagen — ñandú");
    const auto lista = p::enumerar_ventanas();
    EXPECT_NE(std::find(lista.begin(), lista.end(), v), lista.end());
    EXPECT_TRUE(p::es_ventana(v));
    EXPECT_TRUE(p::es_visible(v));
    EXPECT_FALSE(p::esta_minimizada(v));
    EXPECT_FALSE(p::tiene_dueno(v));
    EXPECT_EQ(p::clase_ventana(v), "Chrome_WidgetWin_1");
    EXPECT_EQ(p::titulo_ventana(v), "Imagen en imagen — ñandú");
    const auto r = p::rectangulo_ventana(v);
    EXPECT_EQ(r.izquierda, 30);
    EXPECT_EQ(r.arriba, 50);
    EXPECT_EQ(r.ancho(), 420);
    EXPECT_EQ(r.alto(), 260);
    EXPECT_EQ(p::pid_de_ventana(v), pid);
    EXPECT_EQ(p::nombre_ejecutable(pid), "chrome.exe");
}

// The always-on-top state, and the whole list described in one call as the single questions
// describe each window: topmost or not, minimised, hidden, owned, gone.
TEST_F(Ventanas, LaDescripcionDeUnaVezDiceLoQueLasPreguntasSueltas) {
    const auto encima = abrir(
        "chrome.exe", {"--encima", "--x", "900", "--y", "500", "--ancho", "384", "--alto", "216"});
    const auto normal = abrir("chrome.exe", {}, nullptr, "Nueva pestaña - Google Chrome");
    const auto minimizada = abrir("msedge.exe", {"--minimizada", "--encima"});
    const auto oculta = abrir("chrome.exe", {"--oculta"});
    p::Pid pid = 0;
    const auto ida = abrir("msedge.exe", {}, &pid);
    EXPECT_TRUE(p::cerrar_ventana(ida));
    EXPECT_EQ(esperar_fin(pid), 0UL);
    const p::Pid otro = lanzar_sustituto("chrome.exe", {"--titulo", "Principal", "--con-dueno"});
    const auto con_dueno = esperar_ventana(otro, [](p::Ventana w) { return p::tiene_dueno(w); });
    ASSERT_TRUE(con_dueno.has_value());

    EXPECT_TRUE(p::siempre_encima(encima));
    EXPECT_FALSE(p::siempre_encima(normal));
    EXPECT_TRUE(p::siempre_encima(minimizada));
    EXPECT_FALSE(p::siempre_encima(ida));

    std::vector<p::Ventana> lista = p::enumerar_ventanas();
    for (const p::Ventana v : {oculta, ida, p::Ventana{0}}) lista.push_back(v);
    const prueba::Lecturas l = prueba::leer_quietas(lista);
    ASSERT_TRUE(l.quietas) << "las ventanas no se quedaron quietas";
    EXPECT_EQ(prueba::texto(l.de_una_vez), prueba::texto(l.por_llamadas));
    auto de = [&](p::Ventana v) {
        for (const auto& d : l.de_una_vez) {
            if (d.ventana == v) return d;
        }
        ADD_FAILURE() << v << " no está en la lista";
        return p::DescripcionVentana{};
    };
    EXPECT_TRUE(de(encima).encima);
    EXPECT_FALSE(de(normal).encima);
    EXPECT_EQ(de(normal).titulo, "Nueva pestaña - Google Chrome");
    EXPECT_TRUE(de(minimizada).minimizada);
    EXPECT_TRUE(de(minimizada).encima);
    EXPECT_FALSE(de(oculta).visible);
    EXPECT_TRUE(de(*con_dueno).con_dueno);
    EXPECT_FALSE(de(ida).existe);
    EXPECT_FALSE(de(ida).rectangulo.has_value());
    ASSERT_TRUE(de(encima).rectangulo.has_value());
    EXPECT_EQ(de(encima).rectangulo->ancho(), 384);
    EXPECT_EQ(de(encima).clase, std::optional<std::string>("Chrome_WidgetWin_1"));
}

TEST_F(Ventanas, ElDuenoSeNombraEnMinusculasSeaCualSeaElNombreDelArchivo) {
    const std::string carpeta = carpeta_temporal();
    const std::string copia = carpeta + "\\MsEdge.EXE";
    ASSERT_TRUE(CopyFileA(ruta_sustituto("msedge.exe").c_str(), copia.c_str(), FALSE));
    const p::Pid pid = p::lanzar(copia, {}, "");
    ASSERT_TRUE(esperar_ventana(pid).has_value());
    EXPECT_EQ(p::nombre_ejecutable(pid), "msedge.exe");
}

TEST_F(Ventanas, UnaVentanaMinimizadaQuedaVisibleYAparcadaFueraDeLaPantalla) {
    const auto v = abrir("chrome.exe", {"--minimizada"});
    EXPECT_TRUE(p::es_visible(v));
    EXPECT_TRUE(p::esta_minimizada(v));
    const auto r = p::rectangulo_ventana(v);
    std::printf("rectángulo de la ventana minimizada: (%d, %d) %dx%d\n", r.izquierda, r.arriba,
                r.ancho(), r.alto());
    EXPECT_EQ(r.izquierda, -32000);
    EXPECT_EQ(r.arriba, -32000);
}

TEST_F(Ventanas, MinimizarUnaVentanaNormalLaDejaMinimizada) {
    const auto v = abrir("obs64.exe", {"--clase", "Qt663QWindowIcon"}, nullptr,
                         "OBS 30.0.0 - Perfil: Sin título");
    EXPECT_TRUE(p::minimizar_ventana(v));
    EXPECT_TRUE(p::esta_minimizada(v));
    EXPECT_TRUE(p::traer_al_frente(v));
}

TEST_F(Ventanas, LasOcultasYLasConDuenoSeDistinguen) {
    p::Pid pid = 0;
    const auto oculta = abrir("chrome.exe", {"--oculta"}, &pid);
    EXPECT_FALSE(p::es_visible(oculta));
    EXPECT_FALSE(p::esta_minimizada(oculta));

    const p::Pid otro = lanzar_sustituto("chrome.exe", {"--titulo", "Principal", "--con-dueno"});
    const auto con_dueno = esperar_ventana(otro, [](p::Ventana w) { return p::tiene_dueno(w); });
    ASSERT_TRUE(con_dueno.has_value());
    EXPECT_EQ(p::titulo_ventana(*con_dueno), "Principal (ventana con dueño)");
    EXPECT_EQ(p::pid_de_ventana(*con_dueno), otro);
}

TEST_F(Ventanas, LaMudanzaATresCuartosSeLeeDeVuelta) {
    const auto pantalla = p::tamano_pantalla();
    std::printf("pantalla: %dx%d\n", pantalla.ancho, pantalla.alto);
    ASSERT_GT(pantalla.ancho, 0);
    ASSERT_GT(pantalla.alto, 0);
    EXPECT_EQ(pantalla.ancho, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(pantalla.alto, GetSystemMetrics(SM_CYSCREEN));
    // The primary monitor is where the virtual screen's coordinates start.
    const auto area = p::rectangulo_pantalla();
    EXPECT_EQ(area.izquierda, 0);
    EXPECT_EQ(area.arriba, 0);
    EXPECT_EQ(area.ancho(), pantalla.ancho);
    EXPECT_EQ(area.alto(), pantalla.alto);

    const auto v = abrir("chrome.exe", {"--ancho", "300", "--alto", "200"});
    const int mw = pantalla.ancho * 3 / 4;
    const int mh = pantalla.alto * 3 / 4;
    EXPECT_TRUE(p::mover_ventana(v, (pantalla.ancho - mw) / 2, 40, mw, mh));
    const auto r = p::rectangulo_ventana(v);
    std::printf("mudanza a tres cuartos: (%d, %d) %dx%d\n", r.izquierda, r.arriba, r.ancho(),
                r.alto());
    EXPECT_EQ(r.izquierda, (pantalla.ancho - mw) / 2);
    EXPECT_EQ(r.arriba, 40);
    EXPECT_EQ(r.ancho(), mw);
    EXPECT_EQ(r.alto(), mh);
}

TEST_F(Ventanas, CerrarPideElCierreYElSustitutoTermina) {
    p::Pid pid = 0;
    const auto v = abrir("msedge.exe", {}, &pid);
    EXPECT_TRUE(p::cerrar_ventana(v));
    EXPECT_EQ(esperar_fin(pid), 0UL);
    EXPECT_FALSE(p::es_ventana(v));
    // A window that has gone: plain questions answer no, the readings throw.
    EXPECT_FALSE(p::es_visible(v));
    EXPECT_FALSE(p::esta_minimizada(v));
    EXPECT_EQ(p::titulo_ventana(v), "");
    EXPECT_THROW(p::clase_ventana(v), p::ErrorPlataforma);
    EXPECT_THROW(p::rectangulo_ventana(v), p::ErrorPlataforma);
    EXPECT_THROW(p::pid_de_ventana(v), p::ErrorPlataforma);
    EXPECT_FALSE(p::mover_ventana(v, 0, 0, 10, 10));
    EXPECT_FALSE(p::cerrar_ventana(v));
    EXPECT_FALSE(p::minimizar_ventana(v));
    EXPECT_THROW(p::nombre_ejecutable(pid), p::ErrorPlataforma);
}

TEST_F(Ventanas, UnCierreIgnoradoDejaLaVentana) {
    p::Pid pid = 0;
    const auto v = abrir("chrome.exe", {"--ignora-cierre"}, &pid);
    EXPECT_TRUE(p::cerrar_ventana(v));
    EXPECT_FALSE(esperar_fin(pid, 1s).has_value());
    EXPECT_TRUE(p::es_ventana(v));
}

}  // namespace

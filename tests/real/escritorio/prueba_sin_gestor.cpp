// The window functions on a bare X server with no window manager (a session that has none,
// or whose manager has died): the list is the root's mapped children and moves go straight
// to the server. The test runs a display of its own and points this whole process at it.
#include <algorithm>
#include <filesystem>
#include <future>
#include <stop_token>
#include <thread>

#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

using apoyo::esperar_que;
using apoyo::Suplente;
using plataforma::Ventana;

apoyo::Xvfb xvfb;

class SinGestor : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        // Only the abstract socket, which lives in this test's network namespace, on a number
        // that no socket file names: a file in /tmp/.X11-unix would take another display's
        // place for the clients in network namespaces (which reach their display by its file),
        // and once this server has gone a connection to its number must fail, not fall back to
        // someone else's file. A claimed number (see apoyo::ReservaPantalla).
        xvfb = apoyo::arrancar_xvfb(
            {"-screen", "0", "1366x768x24", "-nolisten", "tcp", "-nolisten", "unix"});
        // Before this process's first X call, so every connection opens on the bare display.
        setenv("DISPLAY", (":" + xvfb.numero).c_str(), 1);
    }
    static void TearDownTestSuite() {
        apoyo::detener(xvfb.pid);
        xvfb = {};
    }
    void SetUp() override {
        SALTAR_SIN_PANTALLA();
        if (xvfb.pid <= 0) GTEST_SKIP() << "sin Xvfb";
    }
};

std::string texto(const plataforma::Rectangulo& r) {
    return std::to_string(r.izquierda) + "," + std::to_string(r.arriba) + " " +
           std::to_string(r.ancho()) + "x" + std::to_string(r.alto());
}

TEST_F(SinGestor, LaListaSonLasHijasMapeadasDeArribaAbajo) {
    Suplente abajo({"--titulo", "abajo"});
    Suplente arriba({"--titulo", "arriba"});
    auto lista = plataforma::enumerar_ventanas();
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0], arriba.ventana());
    EXPECT_EQ(lista[1], abajo.ventana());

    ASSERT_TRUE(plataforma::traer_al_frente(abajo.ventana()));
    EXPECT_TRUE(esperar_que([&] { return plataforma::enumerar_ventanas()[0] == abajo.ventana(); }));
    EXPECT_EQ(plataforma::tamano_pantalla().ancho, 1366);
}

TEST_F(SinGestor, SinMarcoElRectanguloEsElClienteYSeMueveTalCual) {
    Suplente s({"--titulo", "desnuda", "--pos", "100,100", "--tam", "400x300"});
    EXPECT_EQ(texto(plataforma::rectangulo_ventana(s.ventana())), "100,100 400x300");
    ASSERT_TRUE(plataforma::mover_ventana(s.ventana(), 171, 40, 1024, 576));
    EXPECT_EQ(texto(plataforma::rectangulo_ventana(s.ventana())), "171,40 1024x576");
    EXPECT_TRUE(plataforma::cerrar_ventana(s.ventana()));
    EXPECT_EQ(s.esperar_fin(), 0);
}

// With no _NET_CLIENT_LIST to watch, the scan's wait is woken by a top-level window mapped (its
// answer, true, says a change woke it: the period is a day).
TEST_F(SinGestor, LaEsperaDelEscaneoDespiertaConUnaVentanaMapeada) {
    std::promise<void> lista;
    std::promise<bool> despertada;
    std::jthread hilo([&](std::stop_token parada) {
        plataforma::esperar_cambio_ventanas(0, std::chrono::hours(24), parada);  // selects
        lista.set_value();
        despertada.set_value(
            plataforma::esperar_cambio_ventanas(0, std::chrono::hours(24), parada));
    });
    lista.get_future().wait();
    Suplente nueva({"--titulo", "nueva"});
    EXPECT_TRUE(despertada.get_future().get());
}

// Last in this file: the server goes away under an open connection. Every call fails in its
// own way and the process lives on (no exit, no SIGPIPE).
TEST_F(SinGestor, ElServidorQueSeVaNoTerminaElProceso) {
    Suplente s({"--titulo", "huérfana"});
    ASSERT_FALSE(plataforma::enumerar_ventanas().empty());
    apoyo::detener(xvfb.pid);
    xvfb.pid = -1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(plataforma::enumerar_ventanas(), plataforma::ErrorPlataforma);
        EXPECT_FALSE(plataforma::es_ventana(s.ventana()));
        EXPECT_FALSE(plataforma::mover_ventana(s.ventana(), 0, 0, 10, 10));
        EXPECT_FALSE(plataforma::cerrar_ventana(s.ventana()));
        EXPECT_EQ(plataforma::titulo_ventana(s.ventana()), "");
        EXPECT_THROW(plataforma::pitido(), plataforma::ErrorPlataforma);
        EXPECT_THROW(plataforma::tamano_pantalla(), plataforma::ErrorPlataforma);
    }
}

}  // namespace

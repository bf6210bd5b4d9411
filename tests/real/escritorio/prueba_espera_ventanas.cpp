// The scan's wait on X11 against a real server and window manager: it is woken by what
// happens (a window listed, the watched window moved or gone, the stop) and says so by its
// answer, true for a change, so that these tests read what woke it, never how long it took.
// Each wait runs on a thread of its own, as the scan's does: the connection and what it
// watches are that thread's.
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

using namespace std::chrono_literals;
using apoyo::Suplente;
using plataforma::Ventana;

// Far beyond any test's life: a wait that comes back did so because something woke it.
constexpr std::chrono::milliseconds NUNCA = std::chrono::hours(24);

// A scanning thread: a first wait that selects what it watches, then, once the test has had
// its say (`hacer`, run while the thread waits), one more wait, whose answer it gives.
class Espera {
  public:
    Espera(Ventana vigilada, std::chrono::milliseconds periodo) {
        hilo_ = std::jthread([this, vigilada, periodo](std::stop_token parada) {
            // The first wait after the selection comes back at once: nothing before it was seen.
            primera_.set_value(plataforma::esperar_cambio_ventanas(vigilada, periodo, parada));
            // A change taken, the next lasts `periodo` at most; the window manager may still be
            // placing a new window, so the desktop is settled once one ends by its limit.
            bool asentada = false;
            for (int i = 0; i < 100 && !asentada; ++i) {
                asentada = !plataforma::esperar_cambio_ventanas(vigilada, periodo, parada);
            }
            asentada_.set_value(asentada);
            listo_.get_future().wait();
            segunda_.set_value(plataforma::esperar_cambio_ventanas(vigilada, NUNCA, parada));
        });
    }
    bool primera() { return primera_.get_future().get(); }
    // Whether a wait ended by its limit, no change left to tell.
    bool asentada() { return asentada_.get_future().get(); }
    // Lets the thread into its second wait, then does `hacer` while it waits there.
    std::future<bool> segunda() {
        listo_.set_value();
        return segunda_.get_future();
    }
    void parar() { hilo_.request_stop(); }

  private:
    std::promise<bool> primera_, asentada_, segunda_;
    std::promise<void> listo_;
    std::jthread hilo_;
};

class EsperaVentanas : public ::testing::Test {
  protected:
    void SetUp() override { SALTAR_SIN_PANTALLA(); }
};

TEST_F(EsperaVentanas, UnaVentanaNuevaDespiertaLaEspera) {
    Espera e(0, 300ms);
    EXPECT_TRUE(e.primera());
    EXPECT_TRUE(e.asentada());  // nothing changed: its limit, not a change, ended it
    auto segunda = e.segunda();
    Suplente nueva({"--titulo", "nueva"});
    EXPECT_TRUE(segunda.get());
}

// The confirmed window's own changes wake it, each one: moved, then gone.
TEST_F(EsperaVentanas, LaVentanaVigiladaDespiertaAlMoverseYAlDesaparecer) {
    struct Caso {
        const char* nombre;
        void (*cambio)(Suplente&);
    };
    const Caso casos[] = {
        {"movida",
         [](Suplente& s) { plataforma::mover_ventana(s.ventana(), 300, 200, 320, 180); }},
        {"cerrada", [](Suplente& s) { s.matar(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        Suplente vigilada({"--titulo", "vigilada", "--tam", "400x225", "--pos", "100,100"});
        Espera e(vigilada.ventana(), 300ms);
        EXPECT_TRUE(e.primera());
        EXPECT_TRUE(e.asentada());
        auto segunda = e.segunda();
        c.cambio(vigilada);
        EXPECT_TRUE(segunda.get());
    }
}

// A stop ends the wait at once, as a change would not have: its answer is false.
TEST_F(EsperaVentanas, LaParadaTerminaLaEsperaSinCambio) {
    Espera e(0, 300ms);
    EXPECT_TRUE(e.primera());
    EXPECT_TRUE(e.asentada());
    auto segunda = e.segunda();
    e.parar();
    EXPECT_FALSE(segunda.get());
}

}  // namespace

// How long the GUI thread is held against real OBS Studio: the panel as the program builds it
// (its own connection, its scan thread), on the test display, with a real Chromium PiP window,
// in a normal record/stop cycle, with OBS stopped (SIGSTOP, as a hung or busy OBS is) when
// Record is clicked and when stop is clicked, and when the panel is closed during a
// recording, with OBS running and with OBS stopped. A 1 ms timer on the GUI thread notes the
// longest gap between its ticks: that is the longest time the event loop could not run.
// Run inside the bed with OBS started (tests/real/banco_obs.sh obs), as scripts/benchmarks.sh
// does. Prints one line per case beside the 50 ms goal; the exit status is 1 when a case could
// not be carried out. A benchmark: nothing here fails on a slow figure.
#include <sys/types.h>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "obs/cliente_websocket.h"
#include "panel/panel_grabacion.h"
#include "tests/comun/ajustes_prueba.h"
#include "tests/real/comun/chromium_pip.h"

namespace {

using panel_grabacion::PanelGrabacion;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

constexpr int CICLOS = 3;
constexpr double OBJETIVO_MS = 50.0;

double ms(Reloj::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The longest gap between two ticks of a 1 ms timer on the GUI thread, less the 1 ms itself.
class Vigia {
  public:
    Vigia() {
        temporizador_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&temporizador_, &QTimer::timeout, [this] {
            const auto ahora = Reloj::now();
            maximo_ = std::max(maximo_, ahora - ultimo_);
            ultimo_ = ahora;
        });
        temporizador_.start(1);
    }
    void reiniciar() {
        ultimo_ = Reloj::now();
        maximo_ = Reloj::duration::zero();
    }
    double bloqueo_ms() const { return std::max(0.0, ms(maximo_) - 1.0); }

  private:
    QTimer temporizador_;
    Reloj::time_point ultimo_ = Reloj::now();
    Reloj::duration maximo_{};
};

// Lets the event loop run for `t`.
void correr(std::chrono::milliseconds t) {
    QEventLoop bucle;
    QTimer::singleShot(t, &bucle, &QEventLoop::quit);
    bucle.exec();
}

bool esperar_con_eventos(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
    const auto fin = Reloj::now() + limite;
    while (!condicion()) {
        if (Reloj::now() >= fin) return condicion();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// A click delivered by the event loop, as the user's would be; whether the button showed it
// busy as soon as the click's handler returned.
bool pulsar(QPushButton* boton) {
    bool ocupado = false;
    QTimer::singleShot(0, [&] {
        boton->click();
        ocupado = !boton->isEnabled();
    });
    correr(50ms);
    return ocupado;
}

enum class Caso { ciclo, colgado_al_grabar, colgado_al_parar, cierre, cierre_colgado };

const char* nombre(Caso c) {
    switch (c) {
        case Caso::ciclo:
            return "ciclo grabar/parar";
        case Caso::colgado_al_grabar:
            return "OBS parado al pulsar Grabar";
        case Caso::colgado_al_parar:
            return "OBS parado al pulsar parar";
        case Caso::cierre:
            return "cierre durante la grabación";
        case Caso::cierre_colgado:
            return "cierre durante la grabación, OBS parado";
    }
    return "";
}

// OBS's process stopped and continued by its pid, as a hung OBS is and comes back.
void senal(pid_t pid, int s) {
    if (pid > 0) ::kill(pid, s);
}

}  // namespace

int main(int argc, char** argv) {
    const char* clave = std::getenv("BANCO_OBS_CLAVE");
    const char* pid_texto = std::getenv("BANCO_OBS_PID");
    if (!clave || !pid_texto) {
        std::cerr << "bench_bloqueo_panel: sin OBS del banco (tests/real/banco_obs.sh obs)\n";
        return 1;
    }
    const pid_t pid_obs = static_cast<pid_t>(std::atol(pid_texto));
    char plantilla[] = "/tmp/tamborel-bloqueo.XXXXXX";
    const fs::path carpeta = mkdtemp(plantilla);
    fs::create_directories(carpeta / "config" / "TamborelCore");
    std::ofstream(carpeta / "config" / "TamborelCore" / "configuracion_tamborel.json")
        << obs::json{{"idioma_sistema", "es"}, {"contraseña_tamborel", clave}}.dump();
    setenv("XDG_CONFIG_HOME", (carpeta / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    prueba::iniciar_como_el_programa();

    int estado = 0;
    {
        QApplication app(argc, argv);
        // A warning box instead of a start would hold a case: dismiss it.
        QTimer guardia;
        QObject::connect(&guardia, &QTimer::timeout, [] {
            if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caja->done(0);
            }
        });
        guardia.start(1000);
        Vigia vigia;
        std::vector<Caso> casos(CICLOS, Caso::ciclo);
        casos.insert(casos.end(), {Caso::colgado_al_grabar, Caso::colgado_al_parar, Caso::cierre,
                                   Caso::cierre_colgado});
        int n = 0;
        for (const Caso caso : casos) {
            ++n;
            // Each stop and each close closes the browser's small windows: a fresh browser.
            chromium_pip::Chromium chromium(carpeta, "bloqueo-" + std::to_string(n));
            std::string fallo;
            if (!chromium.pagina_y_pip(fallo, esperar_con_eventos)) {
                std::cerr << "bench_bloqueo_panel: " << fallo << "\n";
                estado = 1;
                break;
            }
            auto panel = std::make_unique<PanelGrabacion>();  // as the program has it
            if (!panel->conectado()) {
                std::cerr << "bench_bloqueo_panel: el panel no se conectó con OBS\n";
                estado = 1;
                break;
            }
            panel->show();
            correr(1500ms);  // placement, the first icon refresh, the scanner's first pass
            auto* boton = panel->findChild<QPushButton*>(PanelGrabacion::BOTON_GRABAR);
            const auto fase = [&](PanelGrabacion::Fase f) {
                return esperar_con_eventos([&] { return panel->fase() == f; }, 15s);
            };
            vigia.reiniciar();
            // Checked where OBS is stopped: a running OBS may confirm within the click's turn.
            bool ocupado_al_momento = true;
            bool hecho = true;
            if (caso == Caso::colgado_al_grabar) senal(pid_obs, SIGSTOP);
            const bool ocupado_al_grabar = pulsar(boton);
            if (caso == Caso::colgado_al_grabar) ocupado_al_momento = ocupado_al_grabar;
            if (caso == Caso::colgado_al_grabar) {
                correr(4000ms);  // past the request's 3 s
                senal(pid_obs, SIGCONT);
                // OBS then takes the start it was sent: the panel hears it as OBS's own.
                hecho = fase(PanelGrabacion::Fase::grabando);
            } else {
                hecho = fase(PanelGrabacion::Fase::grabando);
            }
            correr(2000ms);
            if (caso == Caso::colgado_al_parar || caso == Caso::cierre_colgado) {
                senal(pid_obs, SIGSTOP);
            }
            if (caso == Caso::cierre || caso == Caso::cierre_colgado) {
                QTimer::singleShot(0, [&] {
                    panel->close();
                    if (caso == Caso::cierre_colgado) ocupado_al_momento = !boton->isEnabled();
                });
                correr(50ms);
                hecho = hecho && esperar_con_eventos([&] { return !panel->isVisible(); }, 15s);
                senal(pid_obs, SIGCONT);
                if (caso == Caso::cierre_colgado) {
                    // OBS goes on with the stop it was sent; the next panel would adopt it.
                    correr(3000ms);
                }
            } else {
                const bool ocupado_al_parar = pulsar(boton);
                if (caso == Caso::colgado_al_parar) ocupado_al_momento = ocupado_al_parar;
                if (caso == Caso::colgado_al_parar) {
                    correr(4000ms);
                    senal(pid_obs, SIGCONT);
                }
                hecho = hecho && fase(PanelGrabacion::Fase::inactiva);
                correr(1500ms);  // the icon refresh comes a second after the stop
            }
            const double bloqueo = vigia.bloqueo_ms();
            if (!hecho) {
                std::cerr << "bench_bloqueo_panel: el caso «" << nombre(caso)
                          << "» no llegó a su fin\n";
                estado = 1;
                break;
            }
            std::printf("%-42s bloqueo más largo del hilo GUI %7.1f ms, objetivo %.0f ms%s\n",
                        nombre(caso), bloqueo, OBJETIVO_MS,
                        ocupado_al_momento ? "" : " (el botón no se mostró ocupado al momento)");
            std::fflush(stdout);
            panel.reset();
        }
        std::fflush(stdout);
    }
    std::error_code ignorado;
    fs::remove_all(carpeta, ignorado);
    // The panels' scan threads are stopped and joined with each panel above; nothing is left.
    return estado;
}

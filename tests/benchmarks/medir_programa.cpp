// The program's own figures, measured from outside against real OBS Studio and, for the limit,
// a real Chromium PiP window, on the test display. Run inside the bed in its seeded mode
// (tests/real/banco_obs.sh sembrar), as scripts/benchmarks.sh does:
//   1. a first start (the first configuration: OBS set up and closed again, the box confirmed);
//   2. a second start up to the panel: launch to the settings line, and port answering to the
//      panel shown less the readiness wait's fixed pauses, against the fixed waits of the run;
//   3. the panel idle with no PiP window for a minute (MEDIR_SEGUNDOS_REPOSO): its wake-ups per
//      second (every thread's voluntary context switches: each is a sleep that something
//      ended), CPU time and resident memory, beside OBS's over the same minute and beside the
//      goal (under 2 wake-ups a second on X11, under 0.1 % of a core);
//   4. the same figures over a minute of recording a real Chromium PiP window;
//   5. a 10-second limit typed into the panel and the record button pressed with a PiP window
//      open: OBS's own outputDuration when the output stops, against the limit;
//   6. the panel closed. Every process started here is stopped by its pid.
// Prints one line per figure; the exit status is 1 when a step could not be carried out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "obs/cliente_websocket.h"
#include "tests/real/comun/chromium_pip.h"
#include "tests/real/fallos/programa_en_marcha.h"

namespace {

using namespace en_marcha;
using obs::json;
using plataforma::Ventana;

fs::path trabajo;
std::string programa;

double ms(Reloj::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void fallar(const std::string& paso, const Ejecucion* e = nullptr) {
    std::cerr << "medir_programa: " << paso << "\n";
    if (e) std::cerr << e->texto();
    for (const char* n : {"obs", "chromium"}) matar(pids_de(n));
    std::exit(1);
}

// utime + stime of a process, in seconds; its resident set now and at its peak, in KiB.
double cpu_de(pid_t pid) {
    std::istringstream s(leer("/proc/" + std::to_string(pid) + "/stat"));
    std::string campo;
    std::getline(s, campo, ')');  // pid and name, which may hold blanks
    std::vector<std::string> resto;
    while (s >> campo) resto.push_back(campo);
    if (resto.size() < 13) return 0;
    return (std::stod(resto[11]) + std::stod(resto[12])) / sysconf(_SC_CLK_TCK);
}
long memoria_de(pid_t pid, const std::string& clave) {
    std::istringstream s(leer("/proc/" + std::to_string(pid) + "/status"));
    for (std::string l; std::getline(s, l);) {
        if (l.rfind(clave + ":", 0) == 0) return std::stol(l.substr(clave.size() + 1));
    }
    return 0;
}

// Every thread's voluntary context switches: the times one went to sleep and was woken.
long despertares_de(pid_t pid) {
    long total = 0;
    std::error_code error;
    for (const auto& hilo : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::istringstream s(leer(hilo.path() / "status"));
        for (std::string l; std::getline(s, l);) {
            if (l.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(l.substr(24));
        }
    }
    return total;
}

// The panel's and OBS's wake-ups and CPU over `segundos`, beside the goal, on one line.
void medir_quieto(Ejecucion& p, pid_t obs, int segundos, const char* que) {
    const double cpu0 = cpu_de(p.pid()), obs0 = cpu_de(obs);
    const long d0 = despertares_de(p.pid()), dobs0 = despertares_de(obs);
    const auto t0 = Reloj::now();
    std::this_thread::sleep_for(std::chrono::seconds(segundos));
    const double pared = ms(Reloj::now() - t0) / 1000;
    const double cpu = cpu_de(p.pid()) - cpu0, cpu_obs = cpu_de(obs) - obs0;
    const double d = (despertares_de(p.pid()) - d0) / pared;
    const double dobs = (despertares_de(obs) - dobs0) / pared;
    std::printf(
        "%s, %.0f s: despertares %.1f/s (objetivo en X11: < 2/s), CPU %.3f s (%.3f %% de un "
        "núcleo; objetivo: < 0.1 %%); OBS en el mismo tiempo: despertares %.0f/s, CPU %.2f s "
        "(%.1f %%)\n",
        que, pared, d, cpu, 100 * cpu / pared, dobs, cpu_obs, 100 * cpu_obs / pared);
}

int segundos_de_medida() {
    const char* s = std::getenv("MEDIR_SEGUNDOS_REPOSO");
    return s ? std::atoi(s) : 60;
}

void clic(Ventana v, int x, int y) {
    procesos_prueba::ejecutar({"xdotool", "mousemove", "--window", std::to_string(v),
                               std::to_string(x), std::to_string(y), "click", "1"});
}

std::unique_ptr<obs::ClienteWebSocket> cliente() {
    const auto ajustes = json::parse(leer(fs::path(std::getenv("XDG_CONFIG_HOME")) /
                                          "TamborelCore" / "configuracion_tamborel.json"));
    obs::OpcionesCliente o;
    o.password = ajustes.value("contraseña_tamborel", "");
    return std::make_unique<obs::ClienteWebSocket>(o);
}

void primera_configuracion() {
    Ejecucion p({programa}, trabajo / "primera.err");
    const auto caja = esperar_ventana("Tamborel - Activación PiP", 180s);
    if (!caja) fallar("no apareció el aviso de la primera configuración", &p);
    const auto lanzada = p.esperar_linea(" OBS lanzado", 1s);
    const auto puerto = p.esperar_linea(" WebSocket disponible en intento", 1s);
    if (lanzada && puerto) {
        std::printf("primer inicio: OBS lanzado → puerto abierto %.1f s (OBS arrancando)\n",
                    ms(puerto->momento - lanzada->momento) / 1000);
    }
    plataforma::cerrar_ventana(*caja);
    if (p.esperar(60s) != 0) fallar("el primer inicio no terminó con 0", &p);
    esperar_que([] { return pids_de("obs").empty(); }, 30s);
}

Ventana arranque(Ejecucion& p) {
    const auto panel = esperar_ventana("Grabación OBS", 180s);
    const auto mostrado = Reloj::now();
    if (!panel) fallar("no apareció el panel", &p);
    const auto ajustes = p.esperar_linea("Idioma detectado: ", 1s);
    const auto puerto = p.esperar_linea(" WebSocket disponible en intento", 1s);
    const auto listo = p.esperar_linea(" OBS listo en intento ", 1s);
    if (!ajustes || !puerto || !listo) fallar("faltan líneas del arranque", &p);
    const int intento =
        std::stoi(listo->texto.substr(std::string(" OBS listo en intento ").size()));
    const double pausas_listo = (intento - 1) * 3000.0;
    const int intento_puerto =
        std::stoi(puerto->texto.substr(std::string(" WebSocket disponible en intento ").size()));
    // Fixed waits before the port answers: the minimise loop's pauses, and 2 s after each
    // failed port try (each try's own time-out is not counted).
    const double hasta_puerto = ms(puerto->momento - p.inicio());
    const double puerto_a_panel = ms(mostrado - puerto->momento);
    std::printf("arranque: lanzamiento → línea de ajustes %.1f ms\n",
                ms(ajustes->momento - p.inicio()));
    std::printf(
        "arranque: puerto abierto → panel mostrado %.1f ms, de ellos %.0f ms de pausas "
        "fijas (OBS listo en intento %d): sobrecarga %.1f ms\n",
        puerto_a_panel, pausas_listo, intento, puerto_a_panel - pausas_listo);
    std::printf(
        "arranque: par de la misma corrida: lanzamiento → puerto abierto %.1f s (esperas "
        "fijas: minimizar, %d intento(s) de puerto)\n",
        hasta_puerto / 1000, intento_puerto);
    return *panel;
}

void reposo(Ejecucion& p) {
    const auto obs = pids_de("obs");
    if (obs.empty()) fallar("OBS no está en marcha con el panel", &p);
    std::this_thread::sleep_for(3s);  // the first icon refresh and the first scan passes
    medir_quieto(p, obs[0], segundos_de_medida(), "panel en reposo sin PiP");
    std::printf("panel en reposo: memoria residente %ld KiB (pico %ld KiB); OBS %ld KiB\n",
                memoria_de(p.pid(), "VmRSS"), memoria_de(p.pid(), "VmHWM"),
                memoria_de(obs[0], "VmRSS"));
}

// A PiP window opened by a real click, and confirmed by the panel's scanner.
void abrir_pip(Ejecucion& p, chromium_pip::Chromium& chromium) {
    const auto pagina = chromium.esperar_pagina();
    if (!pagina) fallar("Chromium no mostró la página");
    const bool pip = chromium.abrir_pip(*pagina).has_value();
    if (!pip) {
        for (Ventana v : plataforma::enumerar_ventanas()) {
            std::cerr << "ventana " << v << ": " << plataforma::titulo_ventana(v) << "\n";
        }
        fallar("no se abrió la ventana PiP", &p);
    }
    if (!p.esperar_linea(" Confirmado PiP", 20s)) fallar("el escáner no confirmó la PiP", &p);
    // Past the scan pass that fits the capture.
    std::this_thread::sleep_for(1s);
}

bool grabando(obs::ClienteWebSocket& c) {
    return c.peticion("GetRecordStatus").value("outputActive", false);
}

// A minute of recording the PiP window with no limit, started and stopped by the record
// button; the panel's and OBS's figures over it.
void grabacion(Ejecucion& p, Ventana panel) {
    const auto obs = pids_de("obs");
    if (obs.empty()) fallar("OBS no está en marcha con el panel", &p);
    auto c = cliente();
    clic(panel, 285, 42);
    if (!esperar_que([&] { return grabando(*c); }, 30s)) fallar("la grabación no empezó", &p);
    std::this_thread::sleep_for(2s);  // past the start's own requests
    medir_quieto(p, obs[0], segundos_de_medida(), "panel grabando la PiP");
    clic(panel, 285, 42);
    if (!esperar_que([&] { return !grabando(*c); }, 30s)) fallar("la grabación no se detuvo", &p);
    std::this_thread::sleep_for(2s);  // the saved note and the sweep after the stop
}

void limite(Ejecucion& p, Ventana panel) {
    // 10 in the seconds field and Record.
    clic(panel, 210, 42);
    procesos_prueba::ejecutar({"xdotool", "type", "--delay", "50", "10"});
    auto c = cliente();
    clic(panel, 285, 42);
    const auto pulsado = Reloj::now();
    std::optional<Reloj::time_point> activo, parado;
    double duracion = 0;
    esperar_que(
        [&] {
            const json r = c->peticion("GetRecordStatus");
            const bool a = r.value("outputActive", false);
            if (a) {
                if (!activo) activo = Reloj::now();
                duracion = r.value("outputDuration", 0.0);
            } else if (activo) {
                parado = Reloj::now();
            }
            return parado.has_value();
        },
        30s, 10ms);
    if (!activo || !parado) fallar("la grabación no empezó o no se detuvo sola", &p);
    std::printf(
        "límite de 10 s (el temporizador vence a los 11 s, el segundo de cuenta atrás "
        "incluido): outputDuration de OBS al detenerse %.0f ms; de la pulsación a la "
        "parada %.0f ms; error frente a 11000 ms: %+.0f ms\n",
        duracion, ms(*parado - pulsado), duracion - 11000);
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY") || !std::getenv("XDG_CONFIG_HOME")) {
        std::cerr << "medir_programa: correr con scripts/benchmarks.sh\n";
        return 1;
    }
    char plantilla[] = "/tmp/tamborel-medida.XXXXXX";
    trabajo = mkdtemp(plantilla);
    procesos_prueba::preparar_entorno(trabajo, "exit 0");
    programa = fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path() / "app" /
               "tamborel";

    std::printf("núcleos de la máquina: %u\n", std::thread::hardware_concurrency());
    primera_configuracion();
    {
        Ejecucion p({programa}, trabajo / "panel.err");
        const Ventana panel = arranque(p);
        reposo(p);
        chromium_pip::Chromium chromium(trabajo, "pip-medida");
        abrir_pip(p, chromium);
        grabacion(p, panel);
        limite(p, panel);
        chromium.detener();
        plataforma::cerrar_ventana(panel);
        if (p.esperar(60s) != 0) fallar("el panel no terminó con 0", &p);
    }
    for (const char* n : {"obs", "chromium"}) matar(pids_de(n));
    fs::remove_all(trabajo);
    return 0;
}

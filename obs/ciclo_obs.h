// OBS Studio as a program: whether it is installed, its preparation before the panel (server
// settings, launch, waits, the dedicated scene and capture input, the first-configuration
// hand-off) and its closing at the end of the run. Everything here blocks the calling thread:
// the program runs the preparation on a thread of its own, and the closing after the panel.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "obs/cliente_websocket.h"
#include "obs/etapas_preparacion.h"
#include "plataforma/plataforma.h"

namespace ciclo_obs {

inline constexpr int INTENTOS_MINIMIZAR = 20;
// No pause follows the loop: the port wait that comes next waits for OBS's own state.
inline constexpr std::chrono::milliseconds PAUSA_MINIMIZAR{500};
inline constexpr int INTENTOS_WEBSOCKET = 30;
inline constexpr std::chrono::seconds PAUSA_WEBSOCKET{2};
// The port wait for an OBS that ran before the program: it started its server (or not) long
// ago, so its port answers at once or never; a few seconds, not the launch's schedule.
inline constexpr int INTENTOS_WEBSOCKET_ABIERTO = 3;
inline constexpr std::chrono::seconds PAUSA_WEBSOCKET_ABIERTO{1};
inline constexpr std::chrono::milliseconds TIEMPO_PRUEBA_PUERTO{2000};
inline constexpr int INTENTOS_LISTO = 20;
inline constexpr std::chrono::seconds PAUSA_LISTO{3};
inline constexpr std::chrono::milliseconds TIEMPO_CLIENTE{5000};
// How long OBS, asked to close through its window, may take to end; its end is seen the
// moment it happens, and nothing pauses after it.
inline constexpr std::chrono::milliseconds ESPERA_FIN_OBS{10000};

// How the preparation ended, and so how the run goes on.
enum class Estado {
    sin_conexion,             // no client: the run ends with status 1, OBS left as it is
    primera_config_terminar,  // the scene was created, OBS closed and the user told how to
                              // finish the set-up: the run ends with status 0
    listo,                    // OBS runs for the panel
    obs_abierto_ajeno         // OBS already ran, and its server stayed shut to us (port closed
                              // or identification refused): it holds other WebSocket settings,
                              // so the user must close it; the run ends with status 1
};

// Shapes: sin_conexion (no client, the process or nothing); primera_config_terminar (the
// client, no process); listo (the client, the process or nothing).
struct ResultadoPreparacion {
    std::unique_ptr<obs::ClienteWebSocket> cliente;
    std::optional<plataforma::Pid> proc_obs;
    Estado estado = Estado::sin_conexion;
    // The password this preparation used and wrote into OBS's settings, for this run's other
    // clients: even one that the settings file could not keep. Never written to a line.
    std::optional<std::string> password;
    // OBS ran before the preparation: the program neither rewrote its settings nor launched
    // another, and it does not close it (the user may be streaming).
    bool obs_ya_abierto = false;
    // Ok with listo and primera_config_terminar; else how it failed, whether a retry can help.
    etapas_preparacion::ResultadoEtapa resultado;
};

// True when OBS is installed in one of the platform's places (instalacion_obs). Writes nothing.
bool obs_instalado();

// Switches the server on in OBS's settings files with this password, with a line for each;
// a file that is missing is written (both, without OBS's first-start wizard, where OBS never
// ran).
void configurar_websocket_obs(const std::string& password);

// Shows the user an information box (title, text) and returns once it is confirmed.
using MostrarCaja = std::function<void(const std::string& titulo, const std::string& texto)>;

// Never ends by a failure of its own: each one gives a line and the no-connection result.
// `informe` hears of each stage as it begins, the waits' tries included (also when
// esperar_websocket and esperar_obs_listo run inside it), on this thread. `caja` shows the
// first-configuration box, on this thread, while the splash is still up; without one the
// seam's own box does (on Linux, where there is none, the message goes to standard error).
// `punto` is where the server is waited for and connected to.
ResultadoPreparacion preparar_obs(const etapas_preparacion::InformeEtapas& informe = {},
                                  const MostrarCaja& caja = {}, const obs::PuntoAcceso& punto = {});

// Up to `intentos` TCP probes of host:puerto, each followed, when it fails, by `espera`. Its
// failure names host and port.
etapas_preparacion::ResultadoEtapa esperar_websocket(const std::string& host, int puerto,
                                                     int intentos, std::chrono::seconds espera);

// How the readiness wait ended: OBS's scenes, or why there are none.
struct ResultadoListo {
    etapas_preparacion::ResultadoEtapa resultado;
    nlohmann::ordered_json escenas = nlohmann::ordered_json::array();
};

// Up to `intentos` GetSceneList requests, `espera` after each one that OBS refused or left
// unanswered (a slow OBS); a connection that OBS closed ends the wait at once, with its reason
// in a line and in the result: no request could reach OBS any more.
ResultadoListo esperar_obs_listo(obs::ClienteWebSocket& cliente, int intentos,
                                 std::chrono::seconds espera);

// Opens the configuration video of the current language in a browser, not waited for: the
// browser is a program of its own, which outlives ours.
void lanzar_video_para_configuracion();

// The running test: a process whose name is OBS's runs.
bool obs_en_marcha();

// Closes a running OBS through its main window (done once its process has ended, within
// ESPERA_FIN_OBS, as its handle tells), else, where its version saves its settings on the
// system's request to end (OBS 32.1 and later on Linux), by that request, else ends it by force
// by the handle of the process launched; an OBS that runs as administrator is left to the user, with a line that
// says so. `proc_obs`: the process launched, whose window is the one closed and the only one
// ever ended by force; without it, any OBS's window is asked to close, and nothing is forced.
// A failure beyond the window close reaches the caller.
void cerrar_obs(std::optional<plataforma::Pid> proc_obs = std::nullopt);

// OBS's main window, shown or hidden (OBS set to "minimise to tray" hides it), never one of its
// question boxes or dialogs: not owned, with a minimise box, of the process `pid` (without it,
// of any process named as OBS's); a shown one before a hidden one. Nothing when there is none.
std::optional<plataforma::Ventana> ventana_obs(std::optional<plataforma::Pid> pid = std::nullopt);

}  // namespace ciclo_obs

// The PiP scanner: the scan pass that resizes the first visible, titled browser window that
// stays always on top (as a browser's PiP window does, and its main window does not) to three
// quarters of the screen and takes it as the PiP window, the PiP state it keeps, and the
// fitting of OBS's capture item to the canvas over the scanner's own obs-websocket client.
//
// The scanner is an object, EscanerPip: its client, its load and its PiP state are its own,
// so each owner (the panel, each test) has a scanner of its own, unloaded when built.
//
// Threads. Everything here runs on the scan thread, except two things the GUI thread may do:
// load the scanner and read the PiP state (leer_estado_pip, at panel close). Loads are
// serialised; a failed load leaves the scanner unloaded and the next use tries again.
//
// For the panel (PanelGrabacion):
//   - it owns one EscanerPip and the thread that runs `escaner.escaneo_continuo(parada,
//     grabando)`, where `grabando` is the panel's std::atomic<bool> recording flag. Both must
//     outlive the thread: the owner stops and joins it before either goes.
//   - its closeEvent reads the state with `escaner.leer_estado_pip()`, which loads the
//     scanner first and throws (std::exception, the client's own error) when that load fails:
//     report it as " No se pudo cerrar PiP: {e}". A PiP window counts only when
//     `estado.confirmado()`.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "obs/cliente_websocket.h"
#include "plataforma/plataforma.h"

namespace conversor_pip {

// The confirmed window as the user is told of it: which window is recorded, when two browsers
// show a PiP window at once.
struct PipConfirmada {
    plataforma::Ventana ventana = 0;
    std::string titulo;
    std::string proceso;  // the owner's executable name
    // Recorded through the screen-cast portal, whose dialog asks the user for the window:
    // the panel names it to them ("pip_elegir_en_dialogo" and the title).
    bool elegir_en_dialogo = false;
};

struct EstadoPip {
    bool detectado = false;
    plataforma::Ventana hwnd = 0;
    // A read that falls between the two writes is harmless: both must be there.
    bool confirmado() const { return detectado && hwnd != 0; }
};

// ---- Fitting (scan thread) -----------------------------------------------------------------

struct Canvas {
    int ancho = 0;
    int alto = 0;
};
// GetVideoSettings: the base size, else the output size, else nothing. Logs the settings
// received; a failure is logged (" Error al obtener canvas OBS: {e}") and gives nothing.
std::optional<Canvas> obtener_canvas_obs(obs::ClienteWebSocket& cliente);
// Crops 3 px on each edge of the first SOURCE_NAME item of SCENE_NAME, then sets its bounds to
// the canvas, in two requests. Never throws; everything it has to say goes to the log.
void aplicar_recorte_y_canvas_obs(obs::ClienteWebSocket& cliente);
// Points the capture input SOURCE_NAME at that very window (SetInputSettings, overlay), in
// the platform's form (hechos::valor_captura), so that OBS records it whatever language the
// browser gives its title. `proceso` is the owner's executable name. Never throws: a failure
// (the window gone, OBS refusing) is logged as " Error al apuntar la captura: {e}".
void apuntar_captura_obs(obs::ClienteWebSocket& cliente, plataforma::Ventana ventana,
                         const std::string& titulo, const std::string& proceso);

// ---- Resizing (scan thread) ----------------------------------------------------------------

// Three quarters of the screen size, truncated to whole pixels.
plataforma::Tamano calcular_pip_maximo(int sw, int sh);

struct Conversion {
    int aw = 0;  // the window's outer size read back after the move
    int ah = 0;
    int sw = 0;  // the screen size used
    int sh = 0;
};
// Moves the window to the target size, centred horizontally on the primary screen, 40 px below
// its top edge, and reads its rectangle back; when the size read back is not the target, moves
// it once more (a window brought from a monitor of another scale) and takes what it reached
// then. Throws plataforma::ErrorPlataforma when the window cannot be moved or its rectangle
// cannot be read.
Conversion maximizar_pip(plataforma::Ventana hwnd);

// ---- The scanner ---------------------------------------------------------------------------

class EscanerPip {
  public:
    // `password`: the one this run's preparation wrote into OBS's settings, which the panel
    // passes on; without it each load reads the stored one (contrasena::leer_contrasena).
    // `punto`: where each load connects.
    explicit EscanerPip(std::optional<std::string> password = std::nullopt,
                        obs::PuntoAcceso punto = {})
        : password_(std::move(password)), punto_(std::move(punto)) {}
    // Its thread holds a reference to it: it neither moves nor copies.
    EscanerPip(const EscanerPip&) = delete;
    EscanerPip& operator=(const EscanerPip&) = delete;

    // The PiP state. Written only by the scan thread: flag first, handle second when a window
    // is confirmed, and in the same order (false, then 0) when it is gone. 0 is no handle.
    std::atomic<bool> pip_detectado{false};
    std::atomic<plataforma::Ventana> pip_hwnd{0};

    // Loads the scanner unless it is loaded: resets the PiP state, then creates its client
    // (the scanner's password, else the stored one, else the empty text; default time-outs).
    // Throws the client's failure (obs::ErrorCliente) and stays unloaded then. A thread that comes
    // while the other is loading waits for that load to end.
    void cargar();
    bool cargada() const;
    // Loads the scanner if it has never been loaded (may throw as cargar), then reads the flag
    // and the handle once each. A scanner whose connection was lost keeps its state until a
    // new load succeeds.
    EstadoPip leer_estado_pip();

    // The confirmed window's title and owner, read by the GUI thread; nothing while none is
    // confirmed.
    std::optional<PipConfirmada> pip_confirmada() const;

    // One scan pass on the loaded scanner's client (loads it first if needed). True when the
    // confirmed window is still open or a new one was confirmed. Per-window failures are
    // logged and skipped; a window list that cannot be obtained (or a failed load) throws.
    bool convertir_todas_las_ventanas();

    // One turn of the scan loop: load the scanner if needed, one pass, failures logged as
    // " Error en escaneo: {e}", then a wait: after a failed pass 2 s, or 0.5 s while `grabando`
    // is set; after one that worked, until the window list or the confirmed window changes
    // (plataforma::esperar_cambio_ventanas), which where it must be polled is looked for after
    // that same period, so that a PiP window opened during a recording is soon confirmed,
    // fitted and captured. `parada` ends the wait early. Never throws a failure of the pass or
    // the load.
    void un_ciclo(const std::atomic<bool>& grabando, std::stop_token parada = {});
    // The scan thread's body: un_ciclo until a stop is requested, which only the thread's
    // owner does, when it goes; the program's scanner lives until the process ends.
    void escaneo_continuo(std::stop_token parada, const std::atomic<bool>& grabando);

  private:
    // The loaded scanner's client; when its connection was lost, the scanner is loaded
    // afresh first (a new client, the PiP state reset), so a restarted OBS is picked up.
    obs::ClienteWebSocket& cliente_cargado();
    void olvidar_pip();
    bool probar_ventana(const plataforma::DescripcionVentana& d, obs::ClienteWebSocket& c);
    bool sigue_confirmada();

    // `cerrojo_carga_` serialises loads between the two threads; `cliente_` is set under it and
    // published by `cargada_` (release), so a reader that sees the flag (acquire) sees the
    // client too. After the load only the scan thread uses the client.
    const std::optional<std::string> password_;  // never written to a line
    const obs::PuntoAcceso punto_;
    std::mutex cerrojo_carga_;
    std::unique_ptr<obs::ClienteWebSocket> cliente_;
    std::atomic<bool> cargada_{false};
    std::atomic<bool> cargada_una_vez_{false};  // a load has succeeded, whatever came after
    // Written by the scan thread with the PiP state, under its own lock.
    mutable std::mutex cerrojo_confirmada_;
    std::optional<PipConfirmada> confirmada_;
};

}  // namespace conversor_pip

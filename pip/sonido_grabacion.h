// The recording's sound: the sound of the browser that owns the confirmed PiP window, and
// only that, for the time of one recording. Before the start, the browser's sound is put into
// our scene (Linux: its streams taken aside on the audio server, see desvio_sonido; Windows:
// OBS's application-audio capture aimed at the PiP window's browser) and OBS's global audio
// sources are muted; after the end everything is put back as it was. A note beside the
// settings file holds what was muted until it is put back, so that a run killed during a
// recording is mended by the next start (limpiar_al_inicio).
//
// Nothing here stops a recording: when the browser's sound cannot be had, the recording goes
// on with OBS's own mix and the caller shows the note that says so.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "obs/sonido_obs.h"
#include "pip/desvio_sonido.h"
#include "plataforma/plataforma.h"

namespace sonido_grabacion {

using sonido_obs::Peticion;

// The note's path: "sonido_pendiente.json" beside the settings file; empty without one.
std::string ruta_nota();

// What the start got: the browser's sound, or OBS's own with the catalogue key of the note
// that says why (empty when the user chose OBS's own mix: nothing to say then).
struct Inicio {
    bool del_navegador = false;
    std::string nota;
};

class SonidoGrabacion {
  public:
    // `seguir_en_hilo`: the streams the browser opens later during the recording follow
    // (a thread of the diversion's own); a test may move them by one call instead.
    explicit SonidoGrabacion(Peticion peticion, bool seguir_en_hilo = true);
    ~SonidoGrabacion();  // restaurar()
    SonidoGrabacion(const SonidoGrabacion&) = delete;
    SonidoGrabacion& operator=(const SonidoGrabacion&) = delete;

    // Just before StartRecord, for the PiP window `ventana` whose browser is `navegador`
    // (`valor_ventana`: the window capture's value for it). Never throws.
    Inicio preparar(plataforma::Ventana ventana, plataforma::Pid navegador,
                    const std::string& valor_ventana);
    // After the recording ended (or did not start): what preparar changed, put back.
    // Only the first call after a preparar acts. Never throws.
    void restaurar();
    // The streams opened since the start, taken aside now (what the thread does).
    int seguir();
    bool activo() const { return activo_; }

  private:
    Inicio preparar_servidor(plataforma::Pid navegador);
    Inicio preparar_aplicacion(const std::string& valor_ventana,
                               const std::vector<std::string>& tipos);
    bool silenciar_globales();

    Peticion peticion_;
    bool seguir_en_hilo_;
    bool activo_ = false;
    std::unique_ptr<desvio_sonido::Desvio> desvio_;
    std::optional<sonido_obs::Aplicacion> aplicacion_;
    std::vector<sonido_obs::Silencio> silencios_;
};

// One thread that runs the sound's jobs in the order they were given, so that a put-back
// follows the preparation it undoes, and whoever gives them (the GUI thread) never waits.
// The destructor runs what is queued, then joins.
class Cola {
  public:
    Cola();
    ~Cola();
    Cola(const Cola&) = delete;
    Cola& operator=(const Cola&) = delete;
    void encolar(std::function<void()> trabajo);
    // Returns once every job given so far has run (for the run's end, which may wait).
    void esperar();

  private:
    std::mutex cerrojo_;
    std::condition_variable cambio_;
    std::deque<std::function<void()>> trabajos_;
    bool ocupada_ = false;
    bool parar_ = false;
    std::thread hilo_;
};

// At the program's start, once OBS answers: what a run that did not end left (streams on our
// sink, our modules, OBS's sources muted by us, our sound input) put back, with one
// line that says so. Never throws; a note it could not act on is kept for the next start.
void limpiar_al_inicio(const Peticion& peticion);

}  // namespace sonido_grabacion

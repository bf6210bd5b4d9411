// The browser's sound, taken aside on the user's audio server (PulseAudio, or PipeWire's
// PulseAudio server) for the time of a recording: its playback streams go to a null sink of
// ours, whose monitor our scene records, and that sink's sound is looped back to the user's
// own output, so the user hears it as before. Nothing else of the user's set-up changes, and
// what this changes is put back at the end, or at the next start after a run that was killed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "plataforma/plataforma.h"

namespace desvio_sonido {

// Our null sink. A later start knows our modules by it: the sink's own module by
// "sink_name=" this, the loopback by "source=" its monitor.
inline constexpr std::string_view SUMIDERO = "tamborel_navegador";
// The monitor of our sink: the device our scene's sound input records.
std::string dispositivo();

// Whether `pid` is `raiz` or a process below it: a browser plays its sound from a child
// process (Chromium's audio service), which the stream names.
bool del_arbol(plataforma::Pid pid, plataforma::Pid raiz);

// One stream taken aside, and the sink it played on.
struct Movido {
    std::uint32_t flujo = 0;
    std::string sumidero;
    friend bool operator==(const Movido&, const Movido&) = default;
};

class Desvio {
  public:
    // Loads our sink and its loopback to the user's default sink, and moves every stream of
    // `navegador`'s process tree there. With `seguir_en_hilo`, a thread of its own moves the
    // streams the browser opens later, until terminar(). Throws plataforma::ErrorPlataforma,
    // having undone what it did, when the server is not there or refuses.
    Desvio(plataforma::Pid navegador, bool seguir_en_hilo);
    ~Desvio();  // terminar()
    Desvio(const Desvio&) = delete;
    Desvio& operator=(const Desvio&) = delete;

    // One look at the streams: those of the browser that are not on our sink go there.
    // How many moved; never throws (a server that went away moves nothing).
    int seguir();
    // Every stream back on the sink it played on (or the user's, when that one has gone),
    // then our modules unloaded. Only the first call acts. False, after a line, when the
    // server refused part of it.
    bool terminar();
    // The user's sink, where our loopback plays.
    const std::string& sumidero_usuario() const { return sumidero_usuario_; }
    std::vector<Movido> movidos() const;

  private:
    void bucle();

    plataforma::Pid navegador_;
    std::string sumidero_usuario_;
    std::uint32_t modulo_sumidero_ = 0;
    std::uint32_t modulo_eco_ = 0;
    mutable std::mutex cerrojo_;
    std::vector<Movido> movidos_;
    bool terminado_ = false;
    std::condition_variable parar_;
    std::thread hilo_;
};

// What a run that did not end cleanly left: streams still on our sink go to the user's
// default sink, and our modules are unloaded. Never throws; without a server there is
// nothing to clean.
struct Restos {
    int modulos = 0;
    int flujos = 0;
    bool completo = true;  // false when the server refused part of it
};
Restos limpiar_restos();

}  // namespace desvio_sonido

// The recording as the panel knows it: one phase, changed only by what happens (the user's
// press, OBS's word, the connection, the PiP window, the limit, a deadline, the close) through
// one pure transition function, (phase, input) -> (phase, actions). What the panel shows (its
// button, clock, countdown, icon, the deadline it keeps, the flag the scanner reads) is a
// function of the phase; what it does is the actions a transition asks for. No Qt, no OBS,
// no clock here: the panel carries the actions out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace maquina_grabacion {

enum class Fase {
    inactiva,           // "Grabar": nothing recording, as far as OBS said
    iniciando,          // StartRecord asked, OBS has not confirmed: busy
    grabando,           // OBS confirmed: "Grabando", the clock counts
    pausada,            // OBS paused its recording: the clock and the limit wait
    deteniendo,         // StopRecord asked by the user, OBS has not confirmed: busy
    deteniendo_limite,  // the same, asked by the limit: its beep follows OBS's word
    cerrando,           // the panel asked to close during a recording: busy until OBS stops
    cerrada,            // the panel may close now; nothing more happens
};

enum class Entrada {
    pulsar,              // the record button (a start with a limit that can be kept)
    obs_iniciando,       // RecordStateChanged STARTING
    obs_iniciada,        // ... STARTED
    obs_deteniendo,      // ... STOPPING
    obs_detenida,        // ... STOPPED
    obs_pausada,         // ... PAUSED
    obs_reanudada,       // ... RESUMED
    obs_archivo,         // RecordFileChanged: OBS split its recording into a new file
    obs_graba,           // GetRecordStatus: active
    obs_no_graba,        // GetRecordStatus: not active
    parada_aceptada,     // StopRecord answered (OBS's output has not stopped yet)
    rechazada,           // StartRecord or StopRecord refused by OBS
    no_grababa,          // StopRecord refused because OBS was not recording (501)
    sin_respuesta,       // a request that OBS did not answer within its deadline
    sin_conexion,        // a request that met no connection (OBS is away)
    motivo_en_registro,  // OBS's log says why the start failed
    conexion_perdida,    // the panel's connection to OBS was lost
    conexion_vuelta,     // ... and is back (a new OBS, or the same one restarted)
    pip_confirmada,      // the scanner confirmed a PiP window and pointed the capture at it
    pip_perdida,         // that window is gone
    pip_reemplazada,     // another window took its place, confirmed and captured
    limite,              // the typed limit was reached
    plazo,               // the phase's deadline passed
    cerrar,              // the panel was asked to close
};

// What a transition asks the panel to do, in this order.
enum class Accion : std::uint32_t {
    ninguna = 0,
    pedir_inicio = 1u << 0,          // StartRecord; its line; the log's mark
    pedir_parada = 1u << 1,          // StopRecord
    pedir_estado = 1u << 2,          // GetRecordStatus
    linea_parada_usuario = 1u << 3,  // "Grabación detenida por el usuario."; the fields emptied
    linea_parada_limite = 1u << 4,   // " Grabación detenida automáticamente por tiempo."
    linea_guardado = 1u << 20,       // the closing stop's file, as StopRecord's answer names it
    adoptar = 1u << 5,               // a recording the panel did not start: no limit, its line
    empezar_reloj = 1u << 6,         // the clock from OBS's time, the countdown of the limit
    pausar_reloj = 1u << 7,
    reanudar_reloj = 1u << 8,
    parar_reloj = 1u << 9,     // clock and countdown stop
    linea_archivo = 1u << 10,  // the file OBS goes on in
    nota_pausa = 1u << 11,
    quitar_nota = 1u << 12,
    nota_pip_perdida = 1u << 13,
    nota_pip_nueva = 1u << 14,
    nota_sin_respuesta = 1u << 15,  // OBS does not answer
    sigue_grabando = 1u << 16,      // a stop OBS did not confirm: it records on
    linea_cierre_tarde = 1u << 17,  // " OBS no terminó de detener la grabación a tiempo."
    cerrar_panel = 1u << 18,        // the closing sweep, then the window closes
    linea_error = 1u << 19,         // the failed request's own line, to standard error
};

// A set of actions.
class Acciones {
  public:
    constexpr Acciones() = default;
    constexpr Acciones(std::initializer_list<Accion> lista) {
        for (Accion a : lista) bits_ |= static_cast<std::uint32_t>(a);
    }
    constexpr bool tiene(Accion a) const { return (bits_ & static_cast<std::uint32_t>(a)) != 0; }
    constexpr bool vacia() const { return bits_ == 0; }
    constexpr bool operator==(const Acciones&) const = default;
    constexpr std::uint32_t bits() const { return bits_; }

  private:
    std::uint32_t bits_ = 0;
};

// The four ways a recording ends, each a row of one table (see datos_final).
enum class Final {
    fallo_inicio,      // OBS did not start: its reason
    parada,            // the stop that was asked for: the file, the beep of a limit, the sweep
    detenida_por_obs,  // OBS stopped by itself
    conexion_perdida,  // OBS went away during the recording
};

struct Paso {
    Fase fase = Fase::inactiva;
    Acciones acciones;
    std::optional<Final> final;  // the recording ended this way
    bool operator==(const Paso&) const = default;
};

// The transition: what `entrada` does in `fase`. Total: an input that means nothing in a
// phase leaves it as it is, with no action.
Paso transicion(Fase fase, Entrada entrada);

// What the panel shows in a phase.
struct Vista {
    const char* boton;  // the catalogue's key of the button's text
    bool ocupado;       // a start, a stop or the close in flight: the button takes no press
    bool grabando;      // the flag the scanner reads (it scans faster, for the capture)
    bool reloj;         // the clock counts
    const char* icono;  // the button's icon
    int plazo_ms;       // the phase's deadline, 0 for none
};
Vista vista(Fase fase);

// What an end does, beside its own line.
struct DatosFinal {
    const char* nota;        // the note's key (the saved note instead, for a stop with a file)
    bool barrido;            // the sweep that closes the PiP windows
    bool pitido_del_limite;  // the beep, when the limit asked for the stop
    bool refresco_icono;     // the icon's refresh a second later
};
const DatosFinal& datos_final(Final final);

// For messages and tests.
std::string_view nombre(Fase fase);
std::string_view nombre(Entrada entrada);

}  // namespace maquina_grabacion

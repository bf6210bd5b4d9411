// What the recording's sound asks of OBS: our scene's own sound input (the browser's sound,
// and only that), and OBS's global audio sources (Desktop Audio, Mic/Aux, ...) muted for the
// time of a recording and put back as they were. Every function talks through `Peticion`, so
// the panel's client, the preparation's or a test's may carry the requests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obs/cliente_websocket.h"

namespace sonido_obs {

using Peticion = std::function<obs::json(const std::string& tipo, const obs::json& datos)>;

// Our sound input, in our scene beside the window capture.
inline constexpr std::string_view FUENTE_SONIDO = "Sonido del navegador tamborel";
// Linux: the monitor of a PulseAudio sink (OBS's "Audio Output Capture (PulseAudio)").
inline constexpr std::string_view TIPO_MONITOR = "pulse_output_capture";
// Windows 10 2004 and later, OBS 28 and later: one program's sound, found by a window in the
// window capture's own "<title>:<class>:<exe>" form; priority 2 matches by executable (0 by
// class, 1 by title), so the sound follows the browser, not one window's title.
inline constexpr std::string_view TIPO_APLICACION = "wasapi_process_output_capture";
inline constexpr int PRIORIDAD_EJECUTABLE = 2;
// OBS 30.1 and later: the window capture records its window's program itself.
inline constexpr std::string_view CLAVE_AUDIO_CAPTURA = "capture_audio";

// How this OBS can record one program's sound on Windows: not at all, by the window
// capture's own capture_audio, or by an application-audio input of ours.
enum class Aplicacion { ninguna, captura, entrada };
// From GetVersion's obsVersion and GetInputKindList's kinds: OBS registers the
// application-audio kind only where Windows offers it, and capture_audio came with 30.1.
Aplicacion sonido_de_aplicacion(const std::string& version_obs,
                                const std::vector<std::string>& tipos);
// Whether these kinds are a Windows OBS's (its WASAPI device capture is there).
bool tipos_de_windows(const std::vector<std::string>& tipos);
std::vector<std::string> tipos_de_entrada(const Peticion& p);
std::string version_obs(const Peticion& p);

// Our sound input in our scene, of `tipo` with `ajustes`, made anew (one left from before is
// removed first): OBS's PulseAudio capture keeps the stream it opened on a sink that has gone
// since, and reopens it only for another device. Throws what the requests throw.
void poner_fuente_sonido(const Peticion& p, const std::string& tipo, const obs::json& ajustes);
// Our sound input removed (nothing when there is none). Throws what the requests throw.
void quitar_fuente_sonido(const Peticion& p);
// capture_audio of our window capture. Throws what the requests throw.
void audio_de_captura(const Peticion& p, bool activo);

// One global audio source and its mute state.
struct Silencio {
    std::string fuente;
    bool silenciada = false;
    friend bool operator==(const Silencio&, const Silencio&) = default;
};
// OBS's global audio sources that exist (GetSpecialInputs), with their mute state now.
std::vector<Silencio> leer_globales(const Peticion& p);
// Mutes each of them. Throws what the requests throw.
void silenciar(const Peticion& p, const std::vector<Silencio>& fuentes);
// Puts each back as it was; the ones that could not be (a lost connection) are returned. A
// source that no longer exists needs nothing.
std::vector<Silencio> restaurar(const Peticion& p, const std::vector<Silencio>& fuentes);

}  // namespace sonido_obs

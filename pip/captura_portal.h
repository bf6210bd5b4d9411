// The capture of a window that only the desktop's screen-cast portal reaches (a native Wayland
// window): the program's capture input remade as OBS's PipeWire capture, the portal told which
// window to give where the program's chooser answers it, and the picture cropped and fitted
// to the canvas once its frames come. The X11 and Windows captures (conversor_pip) point the
// same input at a window by its handle instead.
#pragma once

#include <chrono>
#include <optional>

#include "obs/cliente_websocket.h"
#include "plataforma/plataforma.h"

namespace captura_portal {

// How long the capture's first frames may take to come after the portal was asked: a person
// choosing in the system's dialog takes longer than the program's chooser.
inline constexpr std::chrono::seconds ESPERA_FOTOGRAMAS{10};
inline constexpr std::chrono::seconds ESPERA_ELECCION_MANUAL{120};

struct Resultado {
    // The program's chooser gives the window; false: the user picks it in the system's dialog.
    bool elegida_por_programa = false;
    // The capture's picture came and was fitted to the canvas.
    bool ajustada = false;
};

// The crop that leaves only the window in a picture larger than it: Firefox's buffer has the
// window at its bottom right, with a band at the top and left. Nothing is cropped from a
// picture no larger than the window.
struct Recorte {
    int arriba = 0;
    int izquierda = 0;
    friend bool operator==(const Recorte&, const Recorte&) = default;
};
Recorte recorte_para(int ancho_fuente, int alto_fuente, const plataforma::Rectangulo& ventana);

// Remakes the capture input as OBS's PipeWire capture with no restore token, so that the
// portal gives a window afresh and never an old choice; switches OBS's scene collection away
// and back so that OBS creates the input itself; then waits, bounded, for its picture and crops
// and fits it to the canvas. `elegida_por_programa`: what plataforma::elegir_en_portal, asked
// first, answered (the user's choice in a dialog takes longer). Never throws: what fails is
// logged.
Resultado apuntar(obs::ClienteWebSocket& c, plataforma::Ventana ventana, bool elegida_por_programa);

// Whether the capture input is OBS's PipeWire capture (GetInputSettings' inputKind); nothing
// when OBS does not say.
std::optional<bool> es_captura_portal(obs::ClienteWebSocket& c);

}  // namespace captura_portal

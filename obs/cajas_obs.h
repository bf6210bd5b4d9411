// OBS's own boxes: when OBS refuses or stops a recording it opens a box of its own ("Bad File
// Path", "Insufficient disk space") that only repeats the reason the panel's note gives; under
// the always-on-top PiP window nobody sees it, and while it is open OBS does not close by its
// window. A box here is a visible window of OBS's process that belongs to another of its
// windows and has no minimise box (a question box or a dialog).
#pragma once

#include <vector>

#include "plataforma/plataforma.h"

namespace cajas_obs {

// OBS's boxes on the screen now, in the system's order.
std::vector<plataforma::Ventana> cajas_abiertas();

// Brings each in front of every other window, the PiP window included, so that the user sees
// it; one line " Caja de OBS al frente: {title}" each. Never throws.
void mostrar_cajas();

// Asks each to close (as its own close button does), one line " Caja de OBS cerrada: {title}"
// each: at the end of the run, so that OBS closes by its window and is not forced. Never
// throws.
void cerrar_cajas();

}  // namespace cajas_obs

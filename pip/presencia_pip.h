// The two sweeps over the top-level windows that the recording panel runs on the GUI thread,
// around a recording: is a browser PiP window open before it starts, and closing the
// browser's small windows after it stops. They keep no state and share nothing with the
// scanner (conversor_pip); they meet it only through the windows themselves.
//
// For the panel: PanelGrabacion::pip_activo and PanelGrabacion::cerrar_ventanas_pip only call
// these two. Both block the calling thread for one pass over the windows, write their own
// diagnostic lines and never throw.
#pragma once

namespace presencia_pip {

// True when a visible, non-minimised PiP window of a supported browser (hechos::es_ventana_pip)
// is found. Logs one " Revisando hwnd=..." line for each visible, non-minimised window of a
// browser (hechos::es_navegador) that it inspects up to the first confirmed one, " Confirmado
// PiP (...)" for that one, and always " Resultado final pip_activo=True|False"; False too when
// the screen or the window list cannot be read. The program's own windows are never looked at.
bool pip_activo();

// Posts a close request to every visible, non-minimised PiP window of a supported browser
// (hechos::es_ventana_pip: at its size at the time, smaller than the screen), after the line
// " Buscando ventanas Chrome/Edge menores que {sw}x{sh}..."; one " Cerrando ventana PiP
// detectada ({w}x{h})" line per window closed. Every other window stays open: the browsers'
// main windows whatever their size or state, even pinned on top, and the program's own.
// Without the screen's size it closes nothing and writes nothing. Does not wait for the
// windows to close.
void cerrar_ventanas_pip();

}  // namespace presencia_pip

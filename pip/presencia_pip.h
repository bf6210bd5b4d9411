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

// True when a visible, always-on-top, non-minimised window owned by a browser process
// (hechos::es_navegador), of the PiP class hechos::CLASE_PIP and smaller than the screen in
// both dimensions is found. Logs one " Revisando hwnd=..." line for each such browser window it
// inspects up to the first confirmed one (a browser window that is not always on top, or is
// minimised, is no PiP window and is passed over without a line, as an invisible one is),
// " Confirmado PiP (...)" for that one, and always " Resultado final pip_activo=True|False";
// False too when the screen or the window list cannot be read.
bool pip_activo();

// Posts a close request to every visible, always-on-top, non-minimised browser window smaller
// than the screen in both dimensions, whatever its class, after the line " Buscando ventanas
// Chrome/Edge menores que {sw}x{sh}..."; one " Cerrando ventana PiP detectada ({w}x{h})" line
// per window closed. The user's normal, minimised and maximised browser windows stay open.
// Without the screen's size it closes nothing and writes nothing. Does not wait for the
// windows to close.
void cerrar_ventanas_pip();

}  // namespace presencia_pip

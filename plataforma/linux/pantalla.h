// The primary screen on X11. With RandR the root window spans every monitor side by side, so
// its size is not the screen a window is placed on: the screen is the primary monitor, found
// in the order below, each step tried only when the one before finds nothing. Every read asks
// the server afresh, since monitors come and go while the program runs.
#pragma once

#include <optional>

#include "plataforma/linux/x11.h"
#include "plataforma/plataforma.h"

namespace x11 {

// RandR 1.5 monitors (the active ones, as the desktop's toolkits see them): the primary, else
// the first listed. Nothing when the server has no monitors to give or lists none with a size.
std::optional<plataforma::Rectangulo> monitor_principal(Conexion& x);
// RandR 1.3 outputs, for a server older than monitors: the CRTC of the primary output when it
// shows a mode, else the first CRTC that shows one. Nothing when none does.
std::optional<plataforma::Rectangulo> salida_principal(Conexion& x);
// The root window, at (0, 0): the screen of a server without RandR. Nothing when unreadable.
std::optional<plataforma::Rectangulo> rectangulo_raiz(Conexion& x);

}  // namespace x11

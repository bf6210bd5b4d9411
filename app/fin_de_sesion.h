// The system's request to end the program (a log-out, a shutdown, kill, Ctrl+C, a closed
// terminal or console) taken as the user's close: the panel's own close runs, as its close
// button runs it, so a recording is stopped and saved, the PiP window closed, and the run
// then ends as usual, closing OBS.
#pragma once

#include <QWidget>

namespace fin_de_sesion {

// From now on every such request closes `panel` on the GUI thread, with a line that says
// which request it was. Called on the GUI thread once the panel is built; the panel outlives
// the event loop.
void cerrar_al_pedirlo(QWidget& panel);

}  // namespace fin_de_sesion

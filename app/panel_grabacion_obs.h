// The program's entry: the language set-up, the OBS gate, the Qt application, the
// single-instance guard, the splash, OBS's preparation and the panel stage, in this order.
#pragma once

namespace panel_grabacion_obs {

// Runs the whole sequence on the calling (GUI) thread. Every way out ends the process through
// plataforma::terminar_proceso with its exit status, so this never returns.
int ejecutar(int argc, char** argv);

}  // namespace panel_grabacion_obs

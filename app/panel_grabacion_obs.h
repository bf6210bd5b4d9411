// The program's entry: the language set-up, the OBS gate, the Qt application, the
// single-instance guard, the splash, OBS's preparation and the panel stage, in this order.
#pragma once

#include "panel/panel_grabacion.h"

namespace panel_grabacion_obs {

// Runs the whole sequence on the calling (GUI) thread. Every way out ends the process through
// plataforma::terminar_proceso with its exit status, so this never returns. `escaneo` is
// handed to the panel: the program keeps the default.
int ejecutar(int argc, char** argv,
             PanelGrabacion::Escaneo escaneo = PanelGrabacion::Escaneo::en_segundo_plano);

}  // namespace panel_grabacion_obs

// What the user is told when the preparation could not reach OBS: the cause in words they can
// act on (another program on the server's port, our password refused, OBS in Safe Mode, a
// server that never answered) and what to do, from the preparation's result and what OBS's log
// says. No box here: the entry shows it.
#pragma once

#include <optional>
#include <string>

#include "obs/etapas_preparacion.h"
#include "obs/registro_obs.h"

namespace diagnostico_obs {

// The box's text in the current language: the cause and what to do, then the preparation's
// own words on the failure. `servidor` is what OBS's log said of its server; `puerto` the
// server's port.
std::string texto_fallo(const etapas_preparacion::ResultadoEtapa& resultado,
                        std::optional<registro_obs::Servidor> servidor, int puerto);

}  // namespace diagnostico_obs

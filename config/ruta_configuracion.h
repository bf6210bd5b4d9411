// Where the settings file lives: TamborelCore/configuracion_tamborel.json under the user's
// application-data folder.
#pragma once

#include <string>

namespace ruta_configuracion {

// The settings file's full path, after creating its folder and any missing parent (an
// existing folder is fine; a folder that cannot be created leaves the path formed all the
// same). Empty when the platform has no application-data folder: the run has no settings path.
std::string obtener_ruta_configuracion();

}  // namespace ruta_configuracion

// Where the program's images and documents are: beside the program's file, or, for an
// installed Linux build, in <program folder>/../share/tamborel.
#pragma once

#include <string>

namespace recursos {

// The full path of a resource file named by its bare file name. Only the two candidate
// folders are looked at; a file in neither gets the path beside the program. Never fails.
std::string obtener_ruta_recurso(const std::string& nombre_archivo);

}  // namespace recursos

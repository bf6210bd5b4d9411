// The Windows facts are plataforma/windows_comun/hechos.cpp, shared with the simulated
// platform; only the folder separator is the back end's own.
#include "plataforma/hechos.h"

namespace hechos {

const char SEPARADOR = '\\';

}  // namespace hechos

// The simulated platform takes the Windows facts (plataforma/windows_comun/hechos.cpp), so that
// unit tests see the program as it runs on its primary target; only the separator is '/', so
// that the tests' real temporary folders work. Tests make the OBS paths "exist" with
// simulada::agregar_archivo.
#include "plataforma/hechos.h"

namespace hechos {

const char SEPARADOR = '/';

}  // namespace hechos

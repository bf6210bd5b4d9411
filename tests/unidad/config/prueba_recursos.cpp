// The resource lookup: which of its two folders a file is found in, on the simulated desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/recursos.h"
#include "plataforma/simulada/simulada.h"

namespace {

struct CasoRecurso {
    const char* nombre;
    std::vector<std::string> existen;
    std::string esperada;
};

class RutaRecurso : public testing::TestWithParam<CasoRecurso> {};

// The program's real path is the seam's (/proc/self/exe), whatever path it was started by.
TEST_P(RutaRecurso, JuntoAlProgramaSiNoEnShareTamborelYSiNoJuntoAlPrograma) {
    simulada::reiniciar();
    simulada::ruta_ejecutable("/opt/tamborel/bin/tamborel");
    for (const auto& r : GetParam().existen) simulada::agregar_archivo(r);
    EXPECT_EQ(recursos::obtener_ruta_recurso("tamborel.png"), GetParam().esperada);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RutaRecurso,
    testing::Values(CasoRecurso{.nombre = "junto_al_programa",
                                .existen = {"/opt/tamborel/bin/tamborel.png",
                                            "/opt/tamborel/share/tamborel/tamborel.png"},
                                .esperada = "/opt/tamborel/bin/tamborel.png"},
                    CasoRecurso{.nombre = "instalado",
                                .existen = {"/opt/tamborel/share/tamborel/tamborel.png"},
                                .esperada = "/opt/tamborel/share/tamborel/tamborel.png"},
                    CasoRecurso{.nombre = "en_ninguna_parte",
                                .existen = {},
                                .esperada = "/opt/tamborel/bin/tamborel.png"}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

}  // namespace

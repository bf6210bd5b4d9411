// OBS's version as its executable gives it, and the launch arguments of each version: every
// argument only for the versions whose sources have it (--disable-shutdown-check from 30.0
// to 31.x, --disable-updater in all of 28 to 32), an unreadable version taken for the newest
// known one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "obs/ciclo_obs.h"
#include "obs/version_obs.h"
#include "plataforma/hechos.h"
#include "tests/unidad/obs/entorno_ciclo.h"

namespace {

using version_obs::Version;

struct CasoTexto {
    const char* nombre;
    std::string texto;
    std::optional<Version> version;
};

class LecturaVersion : public testing::TestWithParam<CasoTexto> {};

TEST_P(LecturaVersion, TomaElPrimerNumeroDeVersion) {
    EXPECT_EQ(version_obs::leer_version(GetParam().texto), GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaVersion,
    testing::Values(
        CasoTexto{"debian_29", "OBS Studio - 29.0.2.1-1+b1 (linux)", Version{29, 0, 2}},
        CasoTexto{"debian_30", "OBS Studio - 30.2.3.1-3", Version{30, 2, 3}},
        CasoTexto{"debian_32", "OBS Studio - 32.2.2+ds-1+b2", Version{32, 2, 2}},
        CasoTexto{"recurso_de_windows", "31.0.4.0", Version{31, 0, 4}},
        CasoTexto{"sin_parche", "OBS Studio - 30.1", Version{30, 1, 0}},
        CasoTexto{"sin_version", "OBS Studio", std::nullopt},
        CasoTexto{"un_numero_solo", "obs 30", std::nullopt},
        CasoTexto{"vacio", "", std::nullopt},
        CasoTexto{"desbordado", "99999999999999999999.1", std::nullopt}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

struct CasoArgumentos {
    const char* nombre;
    std::optional<Version> version;
    std::vector<std::string> argumentos;
};

class ArgumentosPorVersion : public testing::TestWithParam<CasoArgumentos> {};

TEST_P(ArgumentosPorVersion, SoloLosQueEsaVersionConoce) {
    EXPECT_EQ(version_obs::argumentos_lanzamiento(GetParam().version), GetParam().argumentos);
}

const std::vector<std::string> SIN_PREGUNTA = {"--disable-shutdown-check", "--disable-updater"};
const std::vector<std::string> SIN_ACTUALIZAR = {"--disable-updater"};

INSTANTIATE_TEST_SUITE_P(
    Casos, ArgumentosPorVersion,
    testing::Values(CasoArgumentos{"obs_28", Version{28, 0, 0}, SIN_ACTUALIZAR},
                    CasoArgumentos{"obs_29", Version{29, 1, 3}, SIN_ACTUALIZAR},
                    CasoArgumentos{"obs_30_0", Version{30, 0, 0}, SIN_PREGUNTA},
                    CasoArgumentos{"obs_30_2", Version{30, 2, 3}, SIN_PREGUNTA},
                    CasoArgumentos{"obs_31", Version{31, 1, 2}, SIN_PREGUNTA},
                    CasoArgumentos{"obs_32", Version{32, 0, 0}, SIN_ACTUALIZAR},
                    CasoArgumentos{"obs_32_2", Version{32, 2, 2}, SIN_ACTUALIZAR},
                    CasoArgumentos{"mas_reciente_que_las_conocidas", Version{33, 0, 0},
                                   SIN_ACTUALIZAR},
                    CasoArgumentos{"desconocida", std::nullopt, SIN_ACTUALIZAR}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

// The launch asks the installed executable for its version and passes that version's
// arguments.
struct CasoLanzamiento {
    const char* nombre;
    std::optional<std::string> dice;
    std::vector<std::string> argumentos;
};

class LanzamientoPorVersion : public prueba_ciclo::EntornoCiclo,
                              public testing::WithParamInterface<CasoLanzamiento> {};

TEST_P(LanzamientoPorVersion, LanzaConLosArgumentosDeSuVersion) {
    simulada::agregar_archivo(hechos::RUTA_OBS);
    simulada::version_programa(hechos::RUTA_OBS, GetParam().dice);
    ciclo_obs::preparar_obs();
    ASSERT_FALSE(simulada::lanzamientos().empty());
    EXPECT_EQ(simulada::lanzamientos()[0].argumentos, GetParam().argumentos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LanzamientoPorVersion,
    testing::Values(CasoLanzamiento{"obs_29", "OBS Studio - 29.0.2.1-1+b1 (linux)", SIN_ACTUALIZAR},
                    CasoLanzamiento{"obs_30", "OBS Studio - 30.2.3.1-3", SIN_PREGUNTA},
                    CasoLanzamiento{"obs_31_windows", "31.0.4.0", SIN_PREGUNTA},
                    CasoLanzamiento{"obs_32", "OBS Studio - 32.2.2+ds-1+b2", SIN_ACTUALIZAR},
                    CasoLanzamiento{"no_dice", std::nullopt, SIN_ACTUALIZAR}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

}  // namespace

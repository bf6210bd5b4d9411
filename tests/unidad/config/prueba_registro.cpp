// The run's log file: its name, which old files go, and the file itself on the simulated
// desktop (a real folder of the test's): the run's lines in it, in order, the oldest files
// beyond the kept number removed, nothing else of the folder touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/registro.h"
#include "plataforma/plataforma.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/carpeta_temporal.h"

namespace {

using namespace std::chrono;

TEST(NombreRegistro, FechaYHoraUtcYProceso) {
    const sys_days dia = year{2027} / January / 2;
    EXPECT_EQ(registro::nombre_archivo(dia + minutes{45} + seconds{12} + milliseconds{900}, 1234),
              "tamborel-20270102-004512-1234.log");
    EXPECT_EQ(registro::nombre_archivo(sys_days{year{1999} / December / 31} + hours{23} + minutes{59} +
                                           seconds{59},
                                       7),
              "tamborel-19991231-235959-7.log");
}

struct CasoSobrantes {
    const char* nombre;
    std::vector<std::string> carpeta;
    std::vector<std::string> sobran;
};

std::string registro_n(int n) {
    char texto[64];
    std::snprintf(texto, sizeof texto, "tamborel-202701%02d-120000-99.log", n);
    return texto;
}

std::vector<std::string> registros(int desde, int hasta) {
    std::vector<std::string> r;
    for (int n = desde; n <= hasta; ++n) r.push_back(registro_n(n));
    return r;
}

class Sobrantes : public testing::TestWithParam<CasoSobrantes> {};

TEST_P(Sobrantes, LosMasViejosHastaDejarSitioAlNuevo) {
    auto carpeta = GetParam().carpeta;
    std::reverse(carpeta.begin(), carpeta.end());  // the folder's order is no order
    EXPECT_EQ(registro::sobrantes(carpeta), GetParam().sobran);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Sobrantes,
    testing::Values(
        CasoSobrantes{.nombre = "vacia", .carpeta = {}, .sobran = {}},
        CasoSobrantes{.nombre = "nueve_caben", .carpeta = registros(1, 9), .sobran = {}},
        CasoSobrantes{.nombre = "diez_sobra_uno", .carpeta = registros(1, 10),
                      .sobran = {registro_n(1)}},
        CasoSobrantes{.nombre = "doce_sobran_tres", .carpeta = registros(1, 12),
                      .sobran = registros(1, 3)},
        // Files that are not logs of ours are never named, however many there are.
        CasoSobrantes{.nombre = "ajenos",
                      .carpeta = {"notas.txt", "tamborel-config.json", "tamborel-.log",
                                  "otro-20270101-120000-1.log", "tamborel-x.log.bak"},
                      .sobran = {}}),
    [](const auto& caso) { return std::string(caso.param.nombre); });

std::string leer(const std::filesystem::path& ruta) {
    std::ifstream archivo(ruta, std::ios::binary);
    std::stringstream texto;
    texto << archivo.rdbuf();
    return texto.str();
}

TEST(ArchivoRegistro, LasLineasDelRunEnSuArchivoYLosViejosFuera) {
    simulada::reiniciar();
    prueba::CarpetaTemporal carpeta("registro");
    const auto logs = carpeta / "logs" / "tamborel";
    std::filesystem::create_directories(logs);
    for (const auto& viejo : registros(1, 12)) {
        std::ofstream(logs / viejo, std::ios::binary) << "viejo\n";
    }
    std::ofstream(logs / "notas.txt", std::ios::binary) << "del usuario\n";
    simulada::carpeta_registros((carpeta.ruta() + "/logs/tamborel"));

    plataforma::escribir_linea("antes del archivo");
    const auto ruta = registro::iniciar();
    ASSERT_TRUE(ruta);
    EXPECT_EQ(registro::ruta_actual(), ruta);
    plataforma::escribir_linea("Idioma del sistema detectado: es_ES");
    plataforma::escribir_error(" una línea de error");
    plataforma::escribir_linea(" OBS cerrado correctamente por ventana.");

    EXPECT_EQ(leer(*ruta),
              "Idioma del sistema detectado: es_ES\n una línea de error\n"
              " OBS cerrado correctamente por ventana.\n");
    auto quedan = plataforma::archivos_en(logs.string());
    std::sort(quedan.begin(), quedan.end());
    auto esperados = registros(4, 12);
    esperados.push_back(std::filesystem::path(*ruta).filename().string());
    esperados.push_back("notas.txt");
    std::sort(esperados.begin(), esperados.end());
    EXPECT_EQ(quedan, esperados);
    EXPECT_EQ(leer(logs / "notas.txt"), "del usuario\n");
}

TEST(ArchivoRegistro, SinCarpetaNoHayArchivoYLasLineasSiguen) {
    simulada::reiniciar();  // no log folder
    EXPECT_FALSE(registro::iniciar());
    plataforma::escribir_linea("sigue");
    EXPECT_EQ(simulada::salida().back(), "sigue");
}

TEST(ArchivoRegistro, UnaCarpetaQueNoSePuedeCrearNoDetieneNada) {
    simulada::reiniciar();
    prueba::CarpetaTemporal carpeta("registro");
    std::ofstream(carpeta / "archivo") << "no es carpeta\n";
    simulada::carpeta_registros(carpeta.ruta() + "/archivo/logs");
    EXPECT_FALSE(registro::iniciar());
    plataforma::escribir_linea("sigue");
    EXPECT_EQ(simulada::salida().back(), "sigue");
}

}  // namespace

// What OBS says of its recording, read from its events, its record status and its own log.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "obs/estado_grabacion.h"
#include "obs/registro_obs.h"
#include "plataforma/hechos.h"
#include "plataforma/simulada/simulada.h"
#include "tests/comun/carpeta_temporal.h"

namespace {

using estado_grabacion::Salida;
using obs::json;
using registro_obs::Causa;

struct CasoEvento {
    const char* nombre;
    obs::Evento evento;
    std::optional<estado_grabacion::Cambio> cambio;
};

void PrintTo(const CasoEvento& c, std::ostream* os) { *os << c.nombre; }

class Eventos : public testing::TestWithParam<CasoEvento> {};

TEST_P(Eventos, DicenComoEstaLaGrabacion) {
    const auto& c = GetParam();
    const auto cambio = estado_grabacion::leer_evento(c.evento);
    ASSERT_EQ(cambio.has_value(), c.cambio.has_value());
    if (!cambio) return;
    EXPECT_EQ(cambio->salida, c.cambio->salida);
    EXPECT_EQ(cambio->activa, c.cambio->activa);
    EXPECT_EQ(cambio->ruta, c.cambio->ruta);
}

json estado(const char* s, bool activa, json ruta = nullptr) {
    return {{"outputActive", activa},
            {"outputState", std::string("OBS_WEBSOCKET_OUTPUT_") + s},
            {"outputPath", ruta}};
}

INSTANTIATE_TEST_SUITE_P(
    RecordStateChanged, Eventos,
    testing::Values(
        CasoEvento{"iniciando", {"RecordStateChanged", estado("STARTING", true)},
                   estado_grabacion::Cambio{Salida::iniciando, true, ""}},
        CasoEvento{"iniciada", {"RecordStateChanged", estado("STARTED", true, "/v/a.mkv")},
                   estado_grabacion::Cambio{Salida::iniciada, true, "/v/a.mkv"}},
        CasoEvento{"deteniendo", {"RecordStateChanged", estado("STOPPING", true)},
                   estado_grabacion::Cambio{Salida::deteniendo, true, ""}},
        CasoEvento{"detenida", {"RecordStateChanged", estado("STOPPED", false, "/v/a.mkv")},
                   estado_grabacion::Cambio{Salida::detenida, false, "/v/a.mkv"}},
        CasoEvento{"pausada", {"RecordStateChanged", estado("PAUSED", false)},
                   estado_grabacion::Cambio{Salida::pausada, false, ""}},
        CasoEvento{"reanudada", {"RecordStateChanged", estado("RESUMED", true)},
                   estado_grabacion::Cambio{Salida::reanudada, true, ""}},
        CasoEvento{"estado_de_una_version_futura",
                   {"RecordStateChanged", estado("RECONNECTING", true)},
                   estado_grabacion::Cambio{Salida::otra, true, ""}},
        CasoEvento{"sin_prefijo",
                   {"RecordStateChanged", {{"outputState", "STOPPED"}, {"outputActive", false}}},
                   estado_grabacion::Cambio{Salida::otra, false, ""}},
        CasoEvento{"campos_de_otro_tipo",
                   {"RecordStateChanged",
                    {{"outputState", 3}, {"outputActive", "true"}, {"outputPath", 7}}},
                   estado_grabacion::Cambio{Salida::otra, false, ""}},
        CasoEvento{"otro_evento", {"StreamStateChanged", estado("STARTED", true)}, std::nullopt}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST(EstadoGrabacion, GetRecordStatus) {
    const auto e = estado_grabacion::leer_estado(
        {{"outputActive", true}, {"outputDuration", 65400}, {"outputBytes", 10}});
    EXPECT_TRUE(e.activa);
    EXPECT_EQ(e.duracion_ms, 65400);
    const auto raro = estado_grabacion::leer_estado({{"outputActive", 1}, {"outputDuration", "9"}});
    EXPECT_FALSE(raro.activa);
    EXPECT_EQ(raro.duracion_ms, 0);
    EXPECT_FALSE(estado_grabacion::leer_estado(json::array()).activa);
}

// RecordFileChanged (obs-websocket 5.5): the new file, when the event names one.
TEST(EstadoGrabacion, ArchivoNuevo) {
    struct Caso {
        obs::Evento evento;
        std::optional<std::string> ruta;
    };
    for (const Caso& c :
         {Caso{{"RecordFileChanged", {{"newOutputPath", "/v/b.mkv"}}}, std::string("/v/b.mkv")},
          Caso{{"RecordFileChanged", {{"newOutputPath", 7}}}, std::nullopt},
          Caso{{"RecordFileChanged", {{"newOutputPath", ""}}}, std::nullopt},
          Caso{{"RecordFileChanged", json::array()}, std::nullopt},
          Caso{{"RecordStateChanged", {{"newOutputPath", "/v/b.mkv"}}}, std::nullopt}}) {
        EXPECT_EQ(estado_grabacion::leer_archivo_nuevo(c.evento), c.ruta) << c.evento.datos.dump();
    }
}

// OBS's own lines, whatever comes before them on each line (its time stamp).
TEST(RegistroObs, DaElMotivoDeObs) {
    struct Caso {
        const char* nombre;
        std::string texto;
        std::optional<Causa> causa;
        std::string linea = {};
    };
    const Caso casos[] = {
        {"carpeta",
         "10:15:03.100: ==== Recording Start ===\n"
         "10:15:03.123: Recording stopped because of bad output path\n",
         Causa::carpeta, "Recording stopped because of bad output path"},
        {"disco_con_crlf", "10:15:03.123: Recording stopped because of low disk space\r\n",
         Causa::disco, "Recording stopped because of low disk space"},
        {"otra", "10:15:03.123: Recording stopped because of reasons", Causa::otra,
         "Recording stopped because of reasons"},
        {"la_primera",
         "Recording stopped because of low disk space\n"
         "Recording stopped because of bad output path\n",
         Causa::disco, "Recording stopped because of low disk space"},
        {"ninguna", "10:15:03.100: ==== Recording Stop ===\n", std::nullopt},
        {"vacio", "", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const auto motivo = registro_obs::motivo_en(c.texto);
        ASSERT_EQ(motivo.has_value(), c.causa.has_value());
        if (!motivo) continue;
        EXPECT_EQ(motivo->causa, *c.causa);
        EXPECT_EQ(motivo->linea, c.linea);
    }
}

// OBS's newest log, from where it stood when marked; a new log (OBS started again) is read
// whole.
TEST(RegistroObs, LeeLoEscritoTrasLaMarcaEnElRegistroMasReciente) {
    namespace fs = std::filesystem;
    simulada::reiniciar();
    prueba::CarpetaTemporal carpeta{"registro_obs"};
    simulada::datos_aplicacion(carpeta.string());
    EXPECT_FALSE(registro_obs::marcar());  // no log folder at all
    EXPECT_FALSE(registro_obs::motivo_desde(std::nullopt));

    const fs::path registros = carpeta / hechos::CARPETA_OBS / "logs";
    fs::create_directories(registros);
    const fs::path viejo = registros / "2026-12-20 09-00-00.txt";
    std::ofstream(viejo) << "Recording stopped because of low disk space\n";
    const auto marca = registro_obs::marcar();
    ASSERT_TRUE(marca);
    EXPECT_FALSE(registro_obs::motivo_desde(marca));  // the old line is before the mark
    std::ofstream(viejo, std::ios::app) << "Recording stopped because of bad output path\n";
    ASSERT_TRUE(registro_obs::motivo_desde(marca));
    EXPECT_EQ(registro_obs::motivo_desde(marca)->causa, Causa::carpeta);

    const fs::path nuevo = registros / "2026-12-21 10-00-00.txt";
    std::ofstream(nuevo) << "Recording stopped because of reasons\n";
    fs::last_write_time(nuevo, fs::last_write_time(viejo) + std::chrono::seconds(5));
    ASSERT_TRUE(registro_obs::motivo_desde(marca));
    EXPECT_EQ(registro_obs::motivo_desde(marca)->linea, "Recording stopped because of reasons");
    simulada::reiniciar();
}

}  // namespace

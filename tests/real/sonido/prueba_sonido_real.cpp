// The sound functions of the Linux seam and the browser-sound diversion against a real
// PulseAudio server: what pactl prints read back, a null sink and its loopback loaded with
// the arguments we give, a real client's stream (paplay, as a browser's child plays) moved to
// our sink and back, and what a killed run leaves cleaned up by the next start. The parser
// cases hold what pactl 16 prints, and what it must not be taken for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pip/desvio_sonido.h"
#include "plataforma/linux/pactl.h"
#include "plataforma/plataforma.h"
#include "tests/real/comun/procesos_prueba.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using procesos_prueba::detener;
using procesos_prueba::esperar_que;
using procesos_prueba::lanzar;

const std::string NUESTRO{desvio_sonido::SUMIDERO};

TEST(Pactl, LeeLoQueImprime) {
    EXPECT_EQ(pactl::leer_sumideros(
                  R"([{"index":0,"name":"usuario","driver":"module-null-sink.c"},)"
                  R"({"index":7,"name":"alsa_output.pci-0000_00_1f.3.analog-stereo"}])"),
              (std::vector<plataforma::SumideroSonido>{
                  {0, "usuario"}, {7, "alsa_output.pci-0000_00_1f.3.analog-stereo"}}));
    EXPECT_EQ(pactl::leer_flujos(
                  R"([{"index":3,"sink":0,"properties":{"application.process.id":"2437"}},)"
                  R"({"index":4,"sink":1,"properties":{}},)"
                  R"({"index":5,"sink":1,"properties":{"application.process.id":"x12"}},)"
                  R"({"index":6,"sink":1}])"),
              (std::vector<plataforma::FlujoSonido>{
                  {3, 0, 2437}, {4, 1, std::nullopt}, {5, 1, std::nullopt}, {6, 1, std::nullopt}}));
    EXPECT_EQ(pactl::leer_modulos("0\tmodule-null-sink\tsink_name=usuario\t\n"
                                  "1\tmodule-native-protocol-unix\tauth-anonymous=1 socket=/x\t\n"
                                  "9\tmodule-always-sink\t\t\n"),
              (std::vector<plataforma::ModuloSonido>{
                  {0, "module-null-sink", "sink_name=usuario"},
                  {1, "module-native-protocol-unix", "auth-anonymous=1 socket=/x"},
                  {9, "module-always-sink", ""}}));
    EXPECT_EQ(pactl::leer_indice("12\n"), 12u);
    const char* malos[] = {"", "[", "{}", "[1]", R"([{"index":-1,"sink":0}])",
                           R"([{"index":4294967296,"sink":0}])", R"([{"sink":0}])"};
    for (const char* t : malos) {
        EXPECT_THROW(pactl::leer_flujos(t), plataforma::ErrorPlataforma) << t;
    }
    EXPECT_THROW(pactl::leer_modulos("x\tmodule\n"), plataforma::ErrorPlataforma);
    EXPECT_THROW(pactl::leer_indice("Failure: Module initialization failed\n"),
                 plataforma::ErrorPlataforma);
    EXPECT_THROW(pactl::leer_indice("99999999999\n"), plataforma::ErrorPlataforma);
}

// A PulseAudio server of the test's own, where every client of this runtime folder looks,
// with one null sink, "usuario", the default: the user's output.
class ServidorReal : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !std::getenv("DISPLAY")) GTEST_SKIP() << "fuera del banco (pantalla.sh)";
        carpeta_ = fs::path(runtime) / "pulse";
        fs::create_directories(carpeta_);
        servidor_ = lanzar({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                            "--use-pid-file=no", "--load=module-null-sink sink_name=usuario",
                            "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                (carpeta_ / "native").string()},
                           procesos_prueba::archivo_de_salida(carpeta_ / "servidor.txt"),
                           procesos_prueba::archivo_de_salida(carpeta_ / "servidor.err"));
        ASSERT_TRUE(esperar_que([] { return plataforma::hay_servidor_sonido(); }, 30s))
            << procesos_prueba::leer(carpeta_ / "servidor.err");
    }
    void TearDown() override {
        for (const pid_t p : reproductores_) detener(p);
        detener(servidor_);
    }

    // A real client playing silence, as a browser's audio process plays; its stream's index.
    std::pair<pid_t, std::uint32_t> reproducir() {
        const pid_t pid = lanzar({"paplay", "--raw", "/dev/zero"}, procesos_prueba::salida_nula(),
                                 procesos_prueba::salida_nula());
        reproductores_.push_back(pid);
        std::optional<std::uint32_t> flujo;
        EXPECT_TRUE(esperar_que([&] {
            for (const auto& f : plataforma::flujos_sonido())
                if (f.pid == pid) flujo = f.indice;
            return flujo.has_value();
        }, 30s));
        return {pid, flujo.value_or(0)};
    }

    std::string sumidero_de(std::uint32_t flujo) {
        const auto sumideros = plataforma::sumideros_sonido();
        for (const auto& f : plataforma::flujos_sonido()) {
            if (f.indice != flujo) continue;
            for (const auto& k : sumideros)
                if (k.indice == f.sumidero) return k.nombre;
        }
        return {};
    }

    std::vector<std::string> nombres_modulos() {
        std::vector<std::string> r;
        for (const auto& m : plataforma::modulos_sonido()) r.push_back(m.nombre);
        return r;
    }

    fs::path carpeta_;
    pid_t servidor_ = -1;
    std::vector<pid_t> reproductores_;
};

TEST_F(ServidorReal, ElFlujoDelHijoVaANuestroSumideroYVuelve) {
    EXPECT_EQ(plataforma::sumidero_predeterminado(), "usuario");
    const auto [pid, flujo] = reproducir();
    // paplay is our child, as a browser's audio process is the browser's.
    EXPECT_EQ(plataforma::proceso_padre(pid), getpid());
    const auto [otro_pid, otro] = reproducir();
    (void)otro_pid;
    const std::vector<std::string> antes = nombres_modulos();
    {
        desvio_sonido::Desvio desvio(pid, false);
        EXPECT_EQ(desvio.sumidero_usuario(), "usuario");
        EXPECT_EQ(sumidero_de(flujo), NUESTRO);
        EXPECT_EQ(sumidero_de(otro), "usuario");  // another program's stream stays
        const auto modulos = nombres_modulos();
        EXPECT_EQ(std::count(modulos.begin(), modulos.end(), "module-loopback"), 1);
        // Our sink's monitor is a source OBS can record.
        bool monitor = false;
        for (const auto& k : plataforma::sumideros_sonido()) monitor |= k.nombre == NUESTRO;
        EXPECT_TRUE(monitor);
        EXPECT_TRUE(desvio.terminar());
    }
    EXPECT_EQ(sumidero_de(flujo), "usuario");
    EXPECT_EQ(sumidero_de(otro), "usuario");
    EXPECT_EQ(nombres_modulos(), antes);
}

TEST_F(ServidorReal, UnaEjecucionMatadaSeLimpiaAlSiguienteInicio) {
    const auto [pid, flujo] = reproducir();
    const std::vector<std::string> antes = nombres_modulos();
    // Never destroyed, so never ended, as by a kill.
    alignas(desvio_sonido::Desvio) static unsigned char espacio[sizeof(desvio_sonido::Desvio)];
    new (espacio) desvio_sonido::Desvio(pid, false);
    ASSERT_EQ(sumidero_de(flujo), NUESTRO);
    const auto restos = desvio_sonido::limpiar_restos();
    EXPECT_EQ(restos.modulos, 2);
    EXPECT_EQ(restos.flujos, 1);
    EXPECT_TRUE(restos.completo);
    EXPECT_EQ(sumidero_de(flujo), "usuario");
    EXPECT_EQ(nombres_modulos(), antes);
    const auto otra = desvio_sonido::limpiar_restos();
    EXPECT_EQ(otra.modulos + otra.flujos, 0);
}

TEST_F(ServidorReal, SinServidorNadaQueLimpiarYElDesvioNoSeHace) {
    detener(servidor_);
    servidor_ = -1;
    EXPECT_FALSE(plataforma::hay_servidor_sonido());
    EXPECT_EQ(desvio_sonido::limpiar_restos().modulos, 0);
    EXPECT_THROW(desvio_sonido::Desvio(getpid(), false), plataforma::ErrorPlataforma);
}

}  // namespace

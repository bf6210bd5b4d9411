// The Linux process functions against real processes: naming, launching without zombies,
// the browser choice, and a process's end and forced termination by what lanzar holds of it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/comun/archivos_prueba.h"
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

namespace fs = std::filesystem;
using apoyo::esperar_que;
using plataforma::ErrorPlataforma;

void escribir_guion(const fs::path& ruta, const std::string& cuerpo) {
    std::ofstream(ruta) << "#!/bin/sh\n" << cuerpo << "\n";
    fs::permissions(ruta, fs::perms::owner_all);
}

// A folder of the test's own, removed at the end.
class Procesos : public ::testing::Test {
  protected:
    void TearDown() override {
        for (pid_t p : hijos_) apoyo::detener(p);
    }
    // A copy of sleep under another name, started as our child.
    pid_t dormir_como(const std::string& nombre) {
        const fs::path copia = carpeta_ / nombre;
        if (!fs::exists(copia)) fs::copy_file("/bin/sleep", copia);
        int salida = -1;
        const pid_t p = apoyo::arrancar({copia.string(), "300"}, &salida);
        close(salida);
        hijos_.push_back(p);
        return p;
    }
    prueba::CarpetaTemporal carpeta_{"tamborel-procesos"};
    std::vector<pid_t> hijos_;
};

TEST_F(Procesos, ElNombreEsElDelEjecutableEnMinusculas) {
    struct Caso {
        std::string archivo;
        bool borrado;  // the file removed while it runs: the kernel adds " (deleted)"
        std::string esperado;
    };
    for (const auto& c : {Caso{"DormiLON", false, "dormilon"}, Caso{"borrado", true, "borrado"},
                          Caso{"con espacio", false, "con espacio"}}) {
        const pid_t p = dormir_como(c.archivo);
        ASSERT_TRUE(esperar_que([&] {
            try {
                return plataforma::nombre_ejecutable(p) == c.esperado;
            } catch (const ErrorPlataforma&) {
                return false;
            }
        })) << c.archivo;
        if (c.borrado) {
            fs::remove(carpeta_ / c.archivo);
            EXPECT_EQ(plataforma::nombre_ejecutable(p), c.esperado);
        }
        auto lista = plataforma::procesos();
        EXPECT_NE(std::find(lista.begin(), lista.end(), c.esperado), lista.end()) << c.archivo;
    }
}

TEST_F(Procesos, LanzarUsaLaCarpetaYNoDejaZombi) {
    const fs::path salida = carpeta_ / "pwd.txt";
    const auto pid = plataforma::lanzar("/bin/sh", {"-c", "pwd > pwd.txt"}, carpeta_.string());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(
        esperar_que([&] { return prueba::leer_archivo(salida) == carpeta_.string() + "\n"; }));
    // Reaped: the pid leaves /proc instead of lingering as a zombie.
    EXPECT_TRUE(esperar_que([&] { return !fs::exists("/proc/" + std::to_string(pid)); }));
}

// The launch's entries over our environment: a name of ours that it gives takes its value,
// one we lack is added, the rest of ours stays.
TEST_F(Procesos, LanzarPoneSuEntornoSobreElNuestro) {
    setenv("TAMBOREL_PRUEBA_NUESTRA", "queda", 1);
    setenv("TAMBOREL_PRUEBA_CAMBIA", "antes", 1);
    const fs::path salida = carpeta_ / "entorno.txt";
    const auto pid = plataforma::lanzar(
        "/bin/sh", {"-c", "env > entorno.tmp && mv entorno.tmp entorno.txt"}, carpeta_.string(),
        {"TAMBOREL_PRUEBA_CAMBIA=despues", "TAMBOREL_PRUEBA_NUEVA=si"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(esperar_que([&] { return fs::exists(salida); }));
    const std::string entorno = "\n" + prueba::leer_archivo(salida).value_or("");
    for (const char* linea :
         {"\nTAMBOREL_PRUEBA_NUESTRA=queda\n", "\nTAMBOREL_PRUEBA_CAMBIA=despues\n",
          "\nTAMBOREL_PRUEBA_NUEVA=si\n"}) {
        EXPECT_NE(entorno.find(linea), std::string::npos) << linea << entorno;
    }
    EXPECT_EQ(entorno.find("TAMBOREL_PRUEBA_CAMBIA=antes"), std::string::npos) << entorno;
    unsetenv("TAMBOREL_PRUEBA_NUESTRA");
    unsetenv("TAMBOREL_PRUEBA_CAMBIA");
}

TEST_F(Procesos, LoLanzadoNoEscribeEnNuestraSalida) {
    // OBS logs to its standard streams; our standard output is for diagnostic lines.
    const auto pid = plataforma::lanzar("/bin/sleep", {"5"}, "");
    ASSERT_GT(pid, 0);
    const std::string fd = "/proc/" + std::to_string(pid) + "/fd/";
    EXPECT_TRUE(esperar_que([&] { return fs::exists(fd + "2"); }));
    for (const char* n : {"0", "1", "2"}) {
        EXPECT_EQ(fs::read_symlink(fd + n), "/dev/null") << n;
    }
    kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST_F(Procesos, LanzarLoQueNoArrancaLanzaError) {
    EXPECT_THROW(plataforma::lanzar("/no/existe/programa", {}, ""), ErrorPlataforma);
    EXPECT_THROW(plataforma::lanzar("/bin/true", {}, (carpeta_ / "falta").string()),
                 ErrorPlataforma);
}

TEST_F(Procesos, ElNavegadorEsElPrimeroQueHayEnElPath) {
    struct Caso {
        std::vector<std::string> programas;  // fakes put on PATH
        std::string elegido;
    };
    const std::string extra = geteuid() == 0 ? "--no-sandbox " : "";
    const char* path_antes = std::getenv("PATH");
    const std::string guardado = path_antes ? path_antes : "";
    for (const auto& c :
         {Caso{{"chromium", "chrome", "xdg-open"}, "chrome"},
          Caso{{"microsoft-edge", "chromium"}, "chromium"}, Caso{{"xdg-open"}, "xdg-open"}}) {
        const fs::path bin = carpeta_ / ("bin_" + c.elegido);
        fs::create_directory(bin);
        for (const auto& p : c.programas) {
            escribir_guion(bin / p,
                           "echo " + p + " \"$@\" > '" + (carpeta_ / "abierto").string() + "'");
        }
        fs::remove(carpeta_ / "abierto");
        setenv("PATH", bin.c_str(), 1);
        plataforma::abrir_en_navegador("https://ejemplo.test/v");
        setenv("PATH", guardado.c_str(), 1);
        const std::string args = c.elegido == "xdg-open" ? "" : extra;
        EXPECT_TRUE(esperar_que([&] {
            return prueba::leer_archivo(carpeta_ / "abierto") ==
                   c.elegido + " " + args + "https://ejemplo.test/v\n";
        })) << prueba::leer_archivo(carpeta_ / "abierto").value_or("");
    }
}

// Two processes of one name: the one lanzar started is ended by force, the other (a user's
// program of the same name) is neither signalled nor ended, and refused as not ours.
TEST_F(Procesos, LaTerminacionForzadaAlcanzaSoloAlLanzado) {
    const std::string nombre = "dormilon_" + std::to_string(getpid());
    const pid_t ajeno = dormir_como(nombre);
    const plataforma::Pid lanzado =
        plataforma::lanzar((carpeta_ / nombre).string(), {"300"}, carpeta_.string());
    for (plataforma::Pid p : {static_cast<plataforma::Pid>(ajeno), lanzado}) {
        ASSERT_TRUE(esperar_que([&] {
            try {
                return plataforma::nombre_ejecutable(p) == nombre;
            } catch (const ErrorPlataforma&) {
                return false;
            }
        }));
        EXPECT_FALSE(plataforma::esperar_fin_proceso(p, std::chrono::milliseconds{0}));
    }

    EXPECT_FALSE(plataforma::terminar_proceso_lanzado(ajeno));
    EXPECT_TRUE(plataforma::terminar_proceso_lanzado(lanzado));
    // Waited for: it has ended when the call returns, and the other has not.
    EXPECT_TRUE(plataforma::esperar_fin_proceso(lanzado, std::chrono::milliseconds{0}));
    EXPECT_EQ(waitpid(ajeno, nullptr, WNOHANG), 0) << "el ajeno también terminó";
    EXPECT_EQ(plataforma::nombre_ejecutable(ajeno), nombre);
    // Ended already: a second termination finds it so.
    EXPECT_TRUE(plataforma::terminar_proceso_lanzado(lanzado));
}

// A process's end is seen through what is held of it, the moment it happens: a child of
// lanzar's by its reaper, another program's by a pidfd (here a child of the test's own, which
// stays a zombie until the test reaps it, so its pid cannot be reused meanwhile).
TEST_F(Procesos, ElFinDeUnProcesoSeEsperaPorLoQueSeTieneDeEl) {
    const plataforma::Pid lanzado = plataforma::lanzar("/bin/sleep", {"300"}, "");
    const pid_t ajeno = dormir_como("dormilon");
    for (plataforma::Pid p : {lanzado, static_cast<plataforma::Pid>(ajeno)}) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(plataforma::esperar_fin_proceso(p, std::chrono::milliseconds{0}));
        std::thread fin([p] { kill(static_cast<pid_t>(p), SIGTERM); });
        EXPECT_TRUE(plataforma::esperar_fin_proceso(p, std::chrono::seconds{30}));
        fin.join();
    }
    int estado = 0;
    EXPECT_EQ(waitpid(ajeno, &estado, 0), ajeno);
    EXPECT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGTERM);
    hijos_.clear();
    // A pid that names no process has ended.
    EXPECT_TRUE(plataforma::esperar_fin_proceso(ajeno, std::chrono::milliseconds{0}));
}

}  // namespace

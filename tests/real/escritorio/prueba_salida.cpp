// Output whose reader has gone (`tamborel | head`, a log viewer closed): a program of the Linux
// back end loses those lines and runs on to its end, where SIGPIPE would have killed it at the
// first one.
#include "tests/comun/carpeta_temporal.h"
#include "tests/real/escritorio/apoyo_escritorio.h"

namespace {

// Runs the helper writing `lineas` lines into a pipe whose reading end is already closed;
// the child starts with SIGPIPE at its default, whatever the test inherited, so that only the
// program's own start can change it. Its exit status, or 128 + signal.
int con_lector_cerrado(int lineas) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    close(tubo[0]);
    const char* programa = std::getenv("AUXILIAR_ESCRITORIO");
    const std::string n = std::to_string(lineas);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        dup2(tubo[1], STDOUT_FILENO);
        execl(programa, programa, "lineas", n.c_str(), nullptr);
        _exit(127);
    }
    close(tubo[1]);
    const auto estado = procesos_prueba::esperar_fin(pid, std::chrono::seconds(20));
    if (!estado) procesos_prueba::detener(pid);
    return estado.value_or(-1);
}

TEST(SalidaCerrada, LasLineasSePierdenYElProgramaLlegaASuFin) {
    EXPECT_EQ(con_lector_cerrado(1), 7);
    EXPECT_EQ(con_lector_cerrado(1000), 7) << "128 + " << SIGPIPE << " es SIGPIPE";
}

// What it starts gets SIGPIPE back at its default, as a shell pipeline there expects: ignored
// here first, as the program's start leaves it.
TEST(SalidaCerrada, LoQueSeLanzaTieneSigpipePorDefecto) {
    const auto antes = signal(SIGPIPE, SIG_IGN);
    const prueba::CarpetaTemporal carpeta("tamborel-salida");
    const std::string archivo = carpeta.ruta() + "/estado";
    // Written whole, then renamed: the line is there at once when the file is.
    plataforma::lanzar("/bin/sh",
                       {"-c", "grep SigIgn /proc/self/status > " + archivo + ".t && mv " + archivo +
                                  ".t " + archivo},
                       "");  // reaped by the back end
    procesos_prueba::esperar_que([&] { return std::filesystem::exists(archivo); });
    const std::string linea = procesos_prueba::leer(archivo);
    signal(SIGPIPE, antes);
    ASSERT_EQ(linea.rfind("SigIgn:", 0), 0u) << linea;
    const unsigned long long ignoradas = std::stoull(linea.substr(7), nullptr, 16);
    EXPECT_EQ(ignoradas & (1ull << (SIGPIPE - 1)), 0u) << linea;
}

}  // namespace

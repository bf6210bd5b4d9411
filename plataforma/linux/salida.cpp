// Time and output on Linux. Each line goes out in one write(2) under a lock, so lines of two
// threads never interleave and nothing waits in a buffer when the process ends; the same lock
// puts it, in the same order, into the run's log file once there is one.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

std::mutex& cerrojo_salida() {
    static std::mutex* m = new std::mutex;  // never destroyed: other threads outlive exit
    return *m;
}

// A reader that has gone (`tamborel | head`, a log viewer closed) would otherwise end the
// program by SIGPIPE at its next line, in the middle of a recording and with OBS left running.
// Ignored from the start, before main, so such a write fails with EPIPE and the line is lost.
// Children get the default back (lanzar resets every signal).
[[maybe_unused]] const bool sigpipe_ignorada = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();

// The run's log file (registrar_en), -1 until there is one; read and set under the lock.
int registro_abierto = -1;

void escribir_todo(int descriptor, const std::string& texto) {
    std::size_t hecho = 0;
    while (hecho < texto.size()) {
        ssize_t n = write(descriptor, texto.data() + hecho, texto.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a closed stream: the line is lost, the program goes on
        hecho += static_cast<std::size_t>(n);
    }
}

void escribir_en(int descriptor, const std::string& linea) {
    const std::string texto = linea + '\n';
    std::lock_guard<std::mutex> c(cerrojo_salida());
    escribir_todo(descriptor, texto);
    if (registro_abierto >= 0) escribir_todo(registro_abierto, texto);
}

}  // namespace

Reloj::time_point ahora() { return Reloj::now(); }

void dormir(std::chrono::milliseconds tiempo) { std::this_thread::sleep_for(tiempo); }

void escribir_linea(const std::string& linea) { escribir_en(STDOUT_FILENO, linea); }

void escribir_error(const std::string& linea) { escribir_en(STDERR_FILENO, linea); }

bool registrar_en(const std::string& ruta) {
    const int fd = open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::lock_guard<std::mutex> c(cerrojo_salida());
    if (registro_abierto >= 0) close(registro_abierto);
    registro_abierto = fd;
    return true;
}

void terminar_proceso(int estado) {
    std::fflush(nullptr);
    std::_Exit(estado);
}

}  // namespace plataforma

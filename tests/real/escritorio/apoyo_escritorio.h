// What the desktop tests share: the stand-in window program, started and stopped by pid, and
// (from tests/real/comun) a bounded wait for what the X server or window manager does later.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/plataforma.h"
#include "tests/real/comun/procesos_prueba.h"

namespace apoyo {

// Every desktop test needs the display that the real-test stage starts.
#define SALTAR_SIN_PANTALLA()                                       \
    do {                                                            \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY"; \
    } while (0)

using procesos_prueba::detener;
using procesos_prueba::esperar_que;

// Starts a program (no shell) with its standard output on a pipe; the child is ours to stop.
// A display number that no running X server holds: neither its lock file nor its socket file
// exists. An Xvfb left to pick its own (-displayfd alone) inside the tests' PID namespace takes
// another server's lock for a stale one (its process is not seen there), takes that number over
// and removes the other server's socket file when it ends. From 100 up, above the numbers that
// servers outside the namespaces pick for themselves.
inline int numero_pantalla_libre() {
    int n = 100;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        ++n;
    }
    return n;
}

inline pid_t arrancar(const std::vector<std::string>& orden, int* salida) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    *salida = tubo[0];
    return procesos_prueba::lanzar(orden, tubo[1]);
}

// The stand-in program's window, alive for the object's lifetime.
class Suplente {
  public:
    explicit Suplente(const std::vector<std::string>& argumentos) {
        const char* programa = std::getenv("VENTANA_PRUEBA");
        std::vector<std::string> orden{programa ? programa : "ventana_prueba"};
        orden.insert(orden.end(), argumentos.begin(), argumentos.end());
        pid_ = arrancar(orden, &salida_);
        std::string linea;
        pollfd p{salida_, POLLIN, 0};
        while (linea.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
            char b[64];
            const ssize_t n = read(salida_, b, sizeof b);
            if (n <= 0) break;
            linea.append(b, n);
        }
        if (linea.find('\n') == std::string::npos) {
            detener(pid_);
            close(salida_);
            throw std::runtime_error("la ventana de prueba no apareció");
        }
        ventana_ = std::stoull(linea);
    }
    ~Suplente() {
        detener(pid_);
        close(salida_);
    }
    Suplente(const Suplente&) = delete;
    Suplente& operator=(const Suplente&) = delete;

    plataforma::Ventana ventana() const { return ventana_; }
    pid_t pid() const { return pid_; }
    // The exit status once it has ended by itself within `limite`; -1 otherwise.
    int esperar_fin(std::chrono::milliseconds limite = std::chrono::seconds(10)) {
        const std::optional<int> estado = procesos_prueba::esperar_fin(pid_, limite);
        if (!estado) return -1;
        pid_ = -1;
        return *estado;
    }
    // Ends it at once, as a crash would; the X server then destroys its window.
    void matar() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int salida_ = -1;
    plataforma::Ventana ventana_ = 0;
};

}  // namespace apoyo

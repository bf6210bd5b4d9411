// What the desktop tests share: the stand-in window program, started and stopped by pid, and
// a bounded wait for something the X server or the window manager does asynchronously.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/plataforma.h"

namespace apoyo {

// Every desktop test needs the display that the real-test stage starts.
#define SALTAR_SIN_PANTALLA()                                       \
    do {                                                            \
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "sin DISPLAY"; \
    } while (0)

// Polls `condicion` until it holds or `limite` passes; the answer is the last reading.
inline bool esperar_que(const std::function<bool()>& condicion,
                        std::chrono::milliseconds limite = std::chrono::seconds(10)) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!condicion()) {
        if (std::chrono::steady_clock::now() >= fin) return condicion();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Starts a program (no shell) with its standard output on a pipe; the child is ours to stop.
inline pid_t arrancar(const std::vector<std::string>& orden, int* salida) {
    int tubo[2];
    if (pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(tubo[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (const auto& a : orden) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(tubo[1]);
    *salida = tubo[0];
    return pid;
}

// Stops a child by pid: a polite SIGTERM, then SIGKILL, and reaps it.
inline void detener(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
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
        int estado = 0;
        const bool fin =
            esperar_que([&] { return waitpid(pid_, &estado, WNOHANG) == pid_; }, limite);
        if (!fin) return -1;
        pid_ = -1;
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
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

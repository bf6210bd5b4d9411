// The end of the session on Linux: SIGTERM, SIGINT and SIGHUP. A signal handler may do next to
// nothing safely, so it only writes the signal's number into a pipe (the self-pipe); a thread
// of our own reads the pipe and passes the request on, outside the handler, where the caller
// may lock and allocate.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

constexpr int SENALES[] = {SIGTERM, SIGINT, SIGHUP};

// Written once, before any handler is installed, and only read after that.
int extremo_escritura = -1;

void al_recibir_senal(int senal) {
    const int error = errno;  // write may change it under the code the signal interrupted
    const auto byte = static_cast<unsigned char>(senal);
    [[maybe_unused]] const ssize_t escrito = write(extremo_escritura, &byte, 1);
    errno = error;
}

const char* nombre_senal(int senal) {
    switch (senal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "señal";
    }
}

void escuchar(int extremo_lectura,
              const std::function<void(const std::string& peticion)>& aviso) {
    for (;;) {
        unsigned char byte = 0;
        const ssize_t leido = read(extremo_lectura, &byte, 1);
        if (leido == 1) {
            aviso(nombre_senal(byte));
        } else if (leido < 0 && errno != EINTR) {
            return;
        }
    }
}

}  // namespace

void vigilar_fin_de_sesion(std::function<void(const std::string& peticion)> aviso) {
    static std::once_flag una_vez;
    std::call_once(una_vez, [&aviso] {
        int extremos[2];
        // Not inherited by OBS or a browser; a full pipe drops a signal rather than block the
        // handler (one request in it is enough to close the panel).
        if (pipe2(extremos, O_CLOEXEC) != 0) {
            throw ErrorPlataforma("no se pudo crear la tubería de las señales");
        }
        fcntl(extremos[1], F_SETFL, O_NONBLOCK);
        extremo_escritura = extremos[1];
        std::thread(escuchar, extremos[0], std::move(aviso)).detach();
        struct sigaction accion {};
        accion.sa_handler = al_recibir_senal;
        sigemptyset(&accion.sa_mask);
        // Calls the signal interrupts go on, as they would without the handler.
        accion.sa_flags = SA_RESTART;
        for (const int senal : SENALES) {
            // Started by nohup, the program was meant to outlive its terminal: its SIGHUP stays
            // ignored. A SIGINT that a shell's background launch ignores is taken all the same:
            // it asks for the same close as SIGTERM.
            struct sigaction antes {};
            if (senal == SIGHUP && sigaction(senal, nullptr, &antes) == 0 &&
                antes.sa_handler == SIG_IGN) {
                continue;
            }
            sigaction(senal, &accion, nullptr);
        }
    });
}

}  // namespace plataforma

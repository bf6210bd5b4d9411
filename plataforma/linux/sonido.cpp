// The sound functions of the seam on Linux: the audio server (PulseAudio, or PipeWire's
// PulseAudio server) asked through pactl, run by argument vector, never through a shell: a
// sink's name comes from the server and goes back to it as one argument. Each call waits for
// pactl's end, a few seconds at most: a server that hangs must not hang the panel.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/linux/pactl.h"
#include "plataforma/plataforma.h"

extern char** environ;

namespace plataforma {

namespace {

constexpr auto ESPERA_PACTL = std::chrono::seconds(5);

struct Salida {
    int estado = -1;  // exit status; -1 when it did not end by itself
    std::string texto;
    std::string errores;
};

// Drains both pipes until pactl closes them or the wait runs out.
void leer_tuberias(int salida, int errores, Salida& s) {
    const auto limite = std::chrono::steady_clock::now() + ESPERA_PACTL;
    pollfd fds[2] = {{salida, POLLIN, 0}, {errores, POLLIN, 0}};
    int abiertas = 2;
    char buffer[4096];
    while (abiertas > 0) {
        const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (resto.count() <= 0) return;
        const int r = poll(fds, 2, static_cast<int>(resto.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                fds[i].fd = -1;
                --abiertas;
                continue;
            }
            (i == 0 ? s.texto : s.errores).append(buffer, static_cast<std::size_t>(n));
        }
    }
}

Salida ejecutar_pactl(const std::vector<std::string>& argumentos) {
    int salida[2], errores[2];
    if (pipe2(salida, O_CLOEXEC) != 0) throw ErrorPlataforma("pactl: sin tubería");
    if (pipe2(errores, O_CLOEXEC) != 0) {
        close(salida[0]);
        close(salida[1]);
        throw ErrorPlataforma("pactl: sin tubería");
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&acciones, salida[1], 1);
    posix_spawn_file_actions_adddup2(&acciones, errores[1], 2);
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t todas, ninguna;
    sigfillset(&todas);
    sigemptyset(&ninguna);
    posix_spawnattr_setsigdefault(&atributos, &todas);
    posix_spawnattr_setsigmask(&atributos, &ninguna);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> todo{"pactl"};
    todo.insert(todo.end(), argumentos.begin(), argumentos.end());
    std::vector<char*> argv;
    for (auto& a : todo) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, "pactl", &acciones, &atributos, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    close(salida[1]);
    close(errores[1]);
    Salida s;
    if (r == 0) leer_tuberias(salida[0], errores[0], s);
    close(salida[0]);
    close(errores[0]);
    if (r != 0) throw ErrorPlataforma(std::string("no se puede iniciar pactl: ") + strerror(r));
    // Its pipes closed: it is ending. Waited for within the same bound, in short steps.
    int estado = 0;
    pid_t fin = 0;
    const auto limite = std::chrono::steady_clock::now() + ESPERA_PACTL;
    while (true) {
        fin = waitpid(pid, &estado, WNOHANG);
        if (fin < 0 && errno == EINTR) continue;
        if (fin != 0 || std::chrono::steady_clock::now() >= limite) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fin == 0) {
        // Still running past its wait: a server that does not answer. Ended by its own id.
        kill(pid, SIGKILL);
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
        s.estado = -1;
        return s;
    }
    s.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return s;
}

// pactl's output of a request that must succeed; its own first error line otherwise.
std::string pedir(const std::vector<std::string>& argumentos) {
    Salida s = ejecutar_pactl(argumentos);
    if (s.estado != 0) {
        std::string motivo = s.errores.substr(0, s.errores.find('\n'));
        if (s.estado < 0) motivo = "el servidor de sonido no respondió";
        throw ErrorPlataforma("pactl " + argumentos.front() + ": " + motivo);
    }
    return s.texto;
}

}  // namespace

std::optional<Pid> proceso_padre(Pid pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linea;
    if (!f || !std::getline(f, linea)) return std::nullopt;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so read after the last.
    const auto cierre = linea.rfind(')');
    if (cierre == std::string::npos) return std::nullopt;
    std::istringstream resto(linea.substr(cierre + 1));
    std::string estado;
    Pid padre = 0;
    if (!(resto >> estado >> padre) || padre <= 0) return std::nullopt;
    return padre;
}

bool hay_servidor_sonido() {
    try {
        return ejecutar_pactl({"info"}).estado == 0;
    } catch (const ErrorPlataforma&) {
        return false;  // no pactl: no server we can speak to
    }
}

std::string sumidero_predeterminado() {
    std::string nombre = pedir({"get-default-sink"});
    while (!nombre.empty() && (nombre.back() == '\n' || nombre.back() == '\r')) nombre.pop_back();
    if (nombre.empty()) throw ErrorPlataforma("pactl: no hay sumidero predeterminado");
    return nombre;
}

std::vector<SumideroSonido> sumideros_sonido() {
    return pactl::leer_sumideros(pedir({"-f", "json", "list", "short", "sinks"}));
}

std::vector<FlujoSonido> flujos_sonido() {
    return pactl::leer_flujos(pedir({"-f", "json", "list", "sink-inputs"}));
}

std::vector<ModuloSonido> modulos_sonido() {
    return pactl::leer_modulos(pedir({"list", "short", "modules"}));
}

std::uint32_t cargar_modulo_sonido(const std::string& nombre,
                                   const std::vector<std::string>& argumentos) {
    std::vector<std::string> orden{"load-module", nombre};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    return pactl::leer_indice(pedir(orden));
}

void descargar_modulo_sonido(std::uint32_t indice) {
    pedir({"unload-module", std::to_string(indice)});
}

void mover_flujo_sonido(std::uint32_t flujo, const std::string& sumidero) {
    pedir({"move-sink-input", std::to_string(flujo), sumidero});
}

}  // namespace plataforma

// The process functions of the seam on Linux: names from /proc/<pid>/exe, launches through
// posix_spawn (no shell, a working directory of their own), each child held until its end is
// recorded and then reaped (no zombie left behind), its end waited for and its forced
// termination sent through that hold, not by its name.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "plataforma/plataforma.h"

extern char** environ;

namespace plataforma {

namespace {

// What the kernel appends to the link of an executable whose file has been removed or
// replaced (a package upgrade under a running program).
constexpr char BORRADO[] = " (deleted)";
// How long a forced termination waits for the process to be gone.
constexpr auto ESPERA_TERMINAR = std::chrono::seconds(5);
// The browsers tried first, in this order, before the system's handler.
const char* const NAVEGADORES[] = {"chrome", "google-chrome", "chromium", "microsoft-edge"};

std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return s;
}

std::string descripcion_errno(const std::string& que, int numero) {
    return que + ": " + std::strerror(numero);
}

// Pids of /proc, in the order the directory gives them.
std::vector<Pid> pids() {
    std::vector<Pid> lista;
    auto cerrar = [](DIR* d) { closedir(d); };
    std::unique_ptr<DIR, decltype(cerrar)> dir(opendir("/proc"), cerrar);
    if (!dir) throw ErrorPlataforma(descripcion_errno("no se puede leer /proc", errno));
    while (dirent* e = readdir(dir.get())) {
        char* fin = nullptr;
        const long pid = std::strtol(e->d_name, &fin, 10);
        if (pid > 0 && fin && *fin == '\0') lista.push_back(pid);
    }
    return lista;
}

std::optional<std::string> nombre_si_hay(Pid pid) {
    try {
        return nombre_ejecutable(pid);
    } catch (const ErrorPlataforma&) {
        return std::nullopt;
    }
}

// The children that lanzar started, by pid: whether each has ended. A child's pid stays its
// own until it is reaped, and it is reaped only after its end is recorded here, under the
// lock: so a signal sent under the lock to a child not yet ended reaches that child, never a
// process that got its pid afterwards. Never destroyed: reapers may outlive main().
struct Hijos {
    std::mutex cerrojo;
    std::condition_variable fin;
    std::map<Pid, bool> terminado;
};

Hijos& hijos() {
    static Hijos* h = new Hijos;
    return *h;
}

// Waits for the child's end without reaping it (WNOWAIT keeps it a zombie, its pid taken),
// records the end, and only then reaps it.
void esperar_y_recoger(pid_t pid) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    Hijos& h = hijos();
    {
        std::lock_guard<std::mutex> c(h.cerrojo);
        h.terminado[pid] = true;
        int estado = 0;
        while (waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
        }
    }
    h.fin.notify_all();
}

// A small detached thread per child, which lives as long as the child, reaps it: no SIGCHLD
// handler that could disturb Qt's or anyone else's.
void recoger(pid_t pid) {
    {
        Hijos& h = hijos();
        std::lock_guard<std::mutex> c(h.cerrojo);
        h.terminado[pid] = false;
    }
    try {
        std::thread(esperar_y_recoger, pid).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs; it stays a zombie until we end, and its
        // end is not seen.
    }
}

// Another program's process (not a child of ours): watched through a pidfd, which names the
// process itself. Its pid was read a moment ago (from a window's owner); a pid given to
// another process in between would be that one's, a window too short to matter for a
// program that has just been asked to close.
bool esperar_fin_ajeno(Pid pid, std::chrono::milliseconds limite) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (fd < 0) return errno == ESRCH;  // gone already
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, static_cast<int>(limite.count()))) < 0 && errno == EINTR) {
    }
    close(fd);
    return r > 0;
}

struct Acciones {
    posix_spawn_file_actions_t acciones;
    posix_spawnattr_t atributos;
    Acciones() {
        posix_spawn_file_actions_init(&acciones);
        posix_spawnattr_init(&atributos);
        // The child starts with default signal handling and nothing blocked, whatever the
        // calling thread has set up.
        sigset_t todas, ninguna;
        sigfillset(&todas);
        sigemptyset(&ninguna);
        posix_spawnattr_setsigdefault(&atributos, &todas);
        posix_spawnattr_setsigmask(&atributos, &ninguna);
        posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~Acciones() {
        posix_spawn_file_actions_destroy(&acciones);
        posix_spawnattr_destroy(&atributos);
    }
};

// Our environment with `entorno`'s entries put over it: a name given there replaces ours.
std::vector<std::string> entorno_con(const std::vector<std::string>& entorno) {
    std::vector<std::string> r;
    auto nombre = [](const std::string& e) { return e.substr(0, e.find('=')); };
    for (char** v = environ; *v; ++v) {
        const std::string actual = *v;
        if (std::none_of(entorno.begin(), entorno.end(),
                         [&](const std::string& e) { return nombre(e) == nombre(actual); })) {
            r.push_back(actual);
        }
    }
    r.insert(r.end(), entorno.begin(), entorno.end());
    return r;
}

pid_t arrancar(const std::string& programa, const std::vector<std::string>& argumentos,
               const std::string& carpeta, const std::vector<std::string>& entorno) {
    Acciones a;
    if (!carpeta.empty()) posix_spawn_file_actions_addchdir_np(&a.acciones, carpeta.c_str());
    // Our standard output carries the diagnostic lines; OBS and the browsers log plenty of
    // their own, which must not mix with them.
    posix_spawn_file_actions_addopen(&a.acciones, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&a.acciones, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&a.acciones, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& arg : argumentos) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    std::vector<char*> envp;
    if (!entorno.empty()) {
        variables = entorno_con(entorno);
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    const int r = posix_spawnp(&pid, programa.c_str(), &a.acciones, &a.atributos, argv.data(),
                               entorno.empty() ? environ : envp.data());
    if (r != 0) throw ErrorPlataforma(descripcion_errno("no se puede iniciar " + programa, r));
    return pid;
}

// The first file named `programa` in a folder of $PATH that we may run.
std::optional<std::string> buscar_en_path(const std::string& programa) {
    const char* path = std::getenv("PATH");
    std::string resto = path ? path : "";
    std::size_t inicio = 0;
    while (inicio <= resto.size()) {
        const std::size_t fin = std::min(resto.find(':', inicio), resto.size());
        const std::string carpeta = resto.substr(inicio, fin - inicio);
        // Appended in place: gcc 12 at -O3 warns (-Wrestrict, falsely) on carpeta + "/" + ...
        std::string ruta = carpeta.empty() ? std::string(".") : carpeta;
        ruta += '/';
        ruta += programa;
        struct stat st {};
        if (stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(ruta.c_str(), X_OK) == 0) {
            return ruta;
        }
        inicio = fin + 1;
    }
    return std::nullopt;
}

}  // namespace

std::string nombre_ejecutable(Pid pid) {
    const std::string enlace = "/proc/" + std::to_string(pid) + "/exe";
    char buffer[4096];
    const ssize_t n = readlink(enlace.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) {
        throw ErrorPlataforma(
            descripcion_errno("no se puede nombrar el proceso " + std::to_string(pid), errno));
    }
    std::string ruta(buffer, static_cast<std::size_t>(n));
    const std::size_t largo_borrado = sizeof BORRADO - 1;
    if (ruta.size() > largo_borrado &&
        ruta.compare(ruta.size() - largo_borrado, largo_borrado, BORRADO) == 0) {
        ruta.resize(ruta.size() - largo_borrado);
    }
    return minusculas(ruta.substr(ruta.rfind('/') + 1));
}

std::vector<std::string> procesos() {
    std::vector<std::string> nombres;
    for (Pid pid : pids()) {
        // Kernel threads and other users' processes have no name we can read.
        if (auto nombre = nombre_si_hay(pid)) nombres.push_back(*nombre);
    }
    return nombres;
}

Pid lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::string& carpeta_trabajo, const std::vector<std::string>& entorno) {
    const pid_t pid = arrancar(programa, argumentos, carpeta_trabajo, entorno);
    recoger(pid);
    return pid;
}

Pid proceso_propio() { return static_cast<Pid>(getpid()); }

bool esperar_fin_proceso(Pid pid, std::chrono::milliseconds limite) {
    Hijos& h = hijos();
    std::unique_lock<std::mutex> c(h.cerrojo);
    const auto hijo = h.terminado.find(pid);
    if (hijo == h.terminado.end()) {
        c.unlock();
        return esperar_fin_ajeno(pid, limite);
    }
    return h.fin.wait_for(c, limite, [&] { return hijo->second; });
}

bool terminar_proceso_lanzado(Pid pid) {
    Hijos& h = hijos();
    std::unique_lock<std::mutex> c(h.cerrojo);
    const auto hijo = h.terminado.find(pid);
    if (hijo == h.terminado.end()) return false;  // not ours: left alone
    if (!hijo->second && kill(static_cast<pid_t>(pid), SIGKILL) != 0) return false;
    return h.fin.wait_for(c, ESPERA_TERMINAR, [&] { return hijo->second; });
}

// Another user's process (root's, say) is one this program may neither signal nor close.
bool proceso_elevado(Pid pid) {
    struct stat st {};
    const std::string ruta = "/proc/" + std::to_string(pid);
    return geteuid() != 0 && stat(ruta.c_str(), &st) == 0 && st.st_uid != geteuid();
}

void abrir_en_navegador(const std::string& direccion) {
    for (const char* navegador : NAVEGADORES) {
        auto ruta = buscar_en_path(navegador);
        if (!ruta) continue;
        std::vector<std::string> argumentos;
        // Chromium refuses to start as root with its sandbox on.
        if (geteuid() == 0) argumentos.push_back("--no-sandbox");
        argumentos.push_back(direccion);
        lanzar(*ruta, argumentos, "");
        return;
    }
    lanzar("xdg-open", {direccion}, "");
}

}  // namespace plataforma

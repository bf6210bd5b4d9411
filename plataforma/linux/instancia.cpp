// The single-instance lock on Linux: flock on a file of the user's own. The descriptor is
// kept open, and so the lock held, until the process ends; the kernel frees it however the
// process ends, a crash included.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

// $XDG_RUNTIME_DIR is private to the user, so it comes first. It may name a folder that is
// gone or another user's (su keeps the first user's), so /tmp follows, as when it is unset:
// /tmp is shared, so the file there carries the uid and is opened without following links
// and checked to be ours.
std::vector<std::string> rutas_cerrojo(const std::string& nombre) {
    std::vector<std::string> rutas;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) rutas.push_back(std::string(runtime) + "/" + nombre + ".lock");
    rutas.push_back("/tmp/" + nombre + "-" + std::to_string(geteuid()) + ".lock");
    return rutas;
}

// The lock at one place: taken, held by another process, or why it could not be made there.
ResultadoInstancia tomar(const std::string& ruta) {
    // O_CLOEXEC: a launched OBS or browser must not inherit the lock and outlive us with it.
    const int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return {EstadoInstancia::sin_cerrojo, ruta + ": " + std::strerror(errno)};
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return {EstadoInstancia::sin_cerrojo, ruta + ": no es un archivo propio"};
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return {EstadoInstancia::otra_en_marcha, ""};
        return {EstadoInstancia::sin_cerrojo, ruta + ": " + std::strerror(error)};
    }
    return {};  // fd stays open on purpose
}

}  // namespace

ResultadoInstancia adquirir_instancia_unica(const std::string& nombre) {
    std::string fallos;
    for (const std::string& ruta : rutas_cerrojo(nombre)) {
        ResultadoInstancia r = tomar(ruta);
        if (r.estado != EstadoInstancia::sin_cerrojo) return r;
        fallos += (fallos.empty() ? "" : "; ") + r.fallo;
    }
    return {EstadoInstancia::sin_cerrojo, fallos};
}

}  // namespace plataforma

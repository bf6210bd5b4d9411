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

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

// $XDG_RUNTIME_DIR is private to the user; /tmp is shared, so the file there carries the
// uid and is opened without following links and checked to be ours.
std::string ruta_cerrojo(const std::string& nombre) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/" + nombre + ".lock";
    return "/tmp/tamborel-" + std::to_string(geteuid()) + ".lock";
}

}  // namespace

bool adquirir_instancia_unica(const std::string& nombre) {
    const std::string ruta = ruta_cerrojo(nombre);
    // O_CLOEXEC: a launched OBS or browser must not inherit the lock and outlive us with it.
    const int fd = open(ruta.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        escribir_error("No se puede abrir el cerrojo de instancia " + ruta + ": " +
                       std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        escribir_error("El cerrojo de instancia " + ruta + " no es un archivo propio");
        close(fd);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    return true;  // fd stays open on purpose
}

}  // namespace plataforma

// Files on Linux. The settings files hold a password, so a replace never leaves a truncated
// file behind: a temporary file beside the target is written and flushed to disk, renamed over
// the target in one step, and the folder is flushed so the rename itself survives a crash.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

ErrorPlataforma fallo(const std::string& ruta, const std::string& que, int numero) {
    return ErrorPlataforma("no se pudo escribir " + ruta + ": " + que + " (" +
                           std::strerror(numero) + ")");
}

std::string carpeta_de(const std::string& ruta) {
    auto barra = ruta.find_last_of('/');
    if (barra == std::string::npos) return ".";
    return barra == 0 ? "/" : ruta.substr(0, barra);
}

// The existing target, followed through a symbolic link so the link stays a link.
struct Destino {
    std::string ruta;
    std::optional<struct stat> datos;
};

Destino examinar(const std::string& ruta) {
    struct stat s {};
    if (stat(ruta.c_str(), &s) != 0) {
        if (errno != ENOENT) throw fallo(ruta, "no se pudo examinar", errno);
        return {ruta, std::nullopt};
    }
    if (!S_ISREG(s.st_mode)) throw fallo(ruta, "no es un archivo", EISDIR);
    // A rename would silently replace a file the user may not write.
    if (access(ruta.c_str(), W_OK) != 0) throw fallo(ruta, "sin permiso de escritura", errno);
    char real[PATH_MAX];
    if (!realpath(ruta.c_str(), real)) throw fallo(ruta, "no se pudo resolver", errno);
    return {real, s};
}

void escribir_todo(int fd, const std::string& bytes, const std::string& ruta) {
    std::size_t hecho = 0;
    while (hecho < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + hecho, bytes.size() - hecho);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fallo(ruta, "escritura", errno);
        hecho += static_cast<std::size_t>(n);
    }
}

// Writes and flushes the temporary file, with the mode (and owner) the target has or 0600.
void preparar_temporal(int fd, const Destino& d, const std::string& bytes) {
    if (d.datos) {
        // Another owner cannot be kept by an ordinary user; the file then becomes ours.
        [[maybe_unused]] int sin_dueno = fchown(fd, d.datos->st_uid, d.datos->st_gid);
        if (fchmod(fd, d.datos->st_mode & 07777) != 0) throw fallo(d.ruta, "fchmod", errno);
    } else if (fchmod(fd, 0600) != 0) {
        throw fallo(d.ruta, "fchmod", errno);
    }
    escribir_todo(fd, bytes, d.ruta);
    if (fsync(fd) != 0) throw fallo(d.ruta, "fsync", errno);
}

void sincronizar_carpeta(const std::string& carpeta) {
    int fd = open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the file is already in place; only durability is at stake
    fsync(fd);
    close(fd);
}

}  // namespace

bool existe_ruta(const std::string& ruta) {
    struct stat s {};
    return !ruta.empty() && stat(ruta.c_str(), &s) == 0;
}

bool crear_carpetas(const std::string& ruta) {
    std::error_code error;
    std::filesystem::create_directories(ruta, error);
    return std::filesystem::is_directory(ruta, error);
}

std::vector<std::string> archivos_en(const std::string& carpeta) {
    std::vector<std::string> nombres;
    std::error_code error;
    for (std::filesystem::directory_iterator it(carpeta, error), fin; !error && it != fin;
         it.increment(error)) {
        if (it->is_regular_file(error)) nombres.push_back(it->path().filename().string());
    }
    return nombres;
}

bool borrar_archivo(const std::string& ruta) { return unlink(ruta.c_str()) == 0; }

void reemplazar_archivo_atomico(const std::string& ruta, const std::string& bytes) {
    const Destino d = examinar(ruta);
    const std::string carpeta = carpeta_de(d.ruta);
    std::string temporal = carpeta + "/." + d.ruta.substr(d.ruta.find_last_of('/') + 1) + ".XXXXXX";
    int fd = mkostemp(temporal.data(), O_CLOEXEC);
    if (fd < 0) throw fallo(ruta, "no se pudo crear el temporal", errno);
    try {
        preparar_temporal(fd, d, bytes);
    } catch (...) {
        close(fd);
        unlink(temporal.c_str());
        throw;
    }
    if (close(fd) != 0) {
        int numero = errno;
        unlink(temporal.c_str());
        throw fallo(ruta, "close", numero);
    }
    if (rename(temporal.c_str(), d.ruta.c_str()) != 0) {
        int numero = errno;
        unlink(temporal.c_str());
        throw fallo(ruta, "rename", numero);
    }
    sincronizar_carpeta(carpeta);
}

}  // namespace plataforma

// The sound functions of the seam on Windows. There is no audio server to redirect streams
// on: OBS captures one program's sound by itself (its application-audio capture), so the
// program never asks these; they answer as a system without one.
#include "plataforma/win32/arranque_win32.h"

#include <tlhelp32.h>

#include <string>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

[[noreturn]] void sin_servidor() {
    throw ErrorPlataforma("no hay servidor de sonido en Windows");
}

}  // namespace

std::optional<Pid> proceso_padre(Pid pid) {
    HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (foto == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<Pid> padre;
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL hay = Process32FirstW(foto, &e); hay; hay = Process32NextW(foto, &e)) {
        if (static_cast<Pid>(e.th32ProcessID) == pid) {
            if (e.th32ParentProcessID != 0) padre = static_cast<Pid>(e.th32ParentProcessID);
            break;
        }
    }
    CloseHandle(foto);
    return padre;
}

bool hay_servidor_sonido() { return false; }
std::string sumidero_predeterminado() { sin_servidor(); }
std::vector<SumideroSonido> sumideros_sonido() { sin_servidor(); }
std::vector<FlujoSonido> flujos_sonido() { sin_servidor(); }
std::vector<ModuloSonido> modulos_sonido() { sin_servidor(); }
std::uint32_t cargar_modulo_sonido(const std::string&, const std::vector<std::string>&) {
    sin_servidor();
}
void descargar_modulo_sonido(std::uint32_t) { sin_servidor(); }
void mover_flujo_sonido(std::uint32_t, const std::string&) { sin_servidor(); }

}  // namespace plataforma

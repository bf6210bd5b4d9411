// Time and the diagnostic lines. The program is a GUI-subsystem executable: it has standard
// handles only when they were redirected; otherwise it borrows the console of the command
// prompt that started it, if any. A console takes UTF-16; a file or pipe gets UTF-8 bytes,
// and so does the run's log file, which is where a user without a console finds the lines.
// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

std::mutex& cerrojo_salida() {
    static std::mutex cerrojo;
    return cerrojo;
}

bool valido(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }

void adoptar_consola_del_padre() {
    static std::once_flag una_vez;
    std::call_once(una_vez, [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        HANDLE consola =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!valido(consola)) return;
        for (DWORD cual : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
            if (!valido(GetStdHandle(cual))) SetStdHandle(cual, consola);
        }
    });
}

// The run's log file (registrar_en); read and set under the lock.
HANDLE registro_abierto = INVALID_HANDLE_VALUE;

void escribir_bytes(HANDLE h, const std::string& texto) {
    std::size_t hecho = 0;
    while (hecho < texto.size()) {
        DWORD escritos = 0;
        if (!WriteFile(h, texto.data() + hecho, static_cast<DWORD>(texto.size() - hecho), &escritos,
                       nullptr) ||
            escritos == 0) {
            return;
        }
        hecho += escritos;
    }
}

void escribir(DWORD cual, const std::string& linea) {
    std::lock_guard<std::mutex> guarda(cerrojo_salida());
    if (valido(registro_abierto)) escribir_bytes(registro_abierto, linea + "\r\n");
    HANDLE h = GetStdHandle(cual);
    if (!valido(h)) {
        adoptar_consola_del_padre();
        h = GetStdHandle(cual);
        if (!valido(h)) return;  // nowhere to write: the line is dropped
    }
    const std::string texto = linea + "\r\n";
    DWORD modo = 0;
    if (GetConsoleMode(h, &modo)) {
        const std::wstring ancho = texto_win32::a_utf16(texto);
        DWORD escritos = 0;
        WriteConsoleW(h, ancho.data(), static_cast<DWORD>(ancho.size()), &escritos, nullptr);
        return;
    }
    escribir_bytes(h, texto);
}

}  // namespace

Reloj::time_point ahora() { return Reloj::now(); }

void dormir(std::chrono::milliseconds tiempo) { std::this_thread::sleep_for(tiempo); }

void escribir_linea(const std::string& linea) { escribir(STD_OUTPUT_HANDLE, linea); }

void escribir_error(const std::string& linea) { escribir(STD_ERROR_HANDLE, linea); }

bool registrar_en(const std::string& ruta) {
    // CREATE_NEW: never another run's file; FILE_SHARE_READ: readable while the program runs.
    HANDLE archivo = CreateFileW(texto_win32::a_utf16(ruta).c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (!valido(archivo)) return false;
    std::lock_guard<std::mutex> guarda(cerrojo_salida());
    if (valido(registro_abierto)) CloseHandle(registro_abierto);
    registro_abierto = archivo;
    return true;
}

void terminar_proceso(int estado) {
    // Our own lines are written unbuffered; this is for anything a library wrote through stdio.
    {
        std::lock_guard<std::mutex> guarda(cerrojo_salida());
        std::fflush(nullptr);
    }
    std::_Exit(estado);
}

}  // namespace plataforma

// Starting programs on Win32, private to this back end: the command line as the C runtime
// reads it back, CreateProcessW, and the command shell that the forced termination (taskkill)
// and the browser's opening (start) go through. No unit outside the back end runs a shell.
#pragma once

#include "plataforma/windows_comun/texto_win32.h"

#include <string>

namespace arranque_win32 {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// blanks or quotes (or is empty), backslashes doubled only where they precede a quote.
std::wstring citar(const std::wstring& argumento);

struct Proceso {
    HANDLE manejador;  // the caller closes it
    DWORD pid;
};

// CreateProcessW; `carpeta` "" keeps ours. Throws plataforma::ErrorPlataforma naming `que`.
Proceso crear_proceso(const wchar_t* programa, std::wstring linea, const std::wstring& carpeta,
                      DWORD banderas, const std::string& que);

// Runs a line through cmd.exe (%ComSpec%) exactly as written, inner quotes included, without
// a console window. When waited for, returns its exit status; otherwise 0 at once. Throws
// plataforma::ErrorPlataforma when the shell cannot be started.
int ejecutar_en_shell(const std::string& linea, bool esperar);

}  // namespace arranque_win32

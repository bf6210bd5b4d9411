// Starting programs on Win32, private to this back end: the command line as the C runtime
// reads it back, CreateProcessW with its elevated fallback, and the command shell for a line
// run exactly as written. No unit outside the back end runs a shell, and nothing is ended
// through one (a forced end goes by the process's handle).
#pragma once

#include "plataforma/windows_comun/texto_win32.h"

#include <string>
#include <vector>

namespace arranque_win32 {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// blanks or quotes (or is empty), backslashes doubled only where they precede a quote.
std::wstring citar(const std::wstring& argumento);

struct Proceso {
    HANDLE manejador;  // the caller closes it
    DWORD pid;
};

// The call that starts a process, with CreateProcessW's own signature, so that a test can put
// in its place one that fails as Windows does for a program set to run as administrator.
using FuncionCrearProceso = decltype(&CreateProcessW);

// CreateProcessW; `carpeta` "" keeps ours. Throws plataforma::ErrorPlataforma naming `que`.
Proceso crear_proceso(const wchar_t* programa, std::wstring linea, const std::wstring& carpeta,
                      DWORD banderas, const std::string& que,
                      FuncionCrearProceso crear = &CreateProcessW);

// A program with its arguments, as plataforma::lanzar starts it: CreateProcessW, and when
// that answers ERROR_ELEVATION_REQUIRED (its manifest or its compatibility settings ask for
// administrator rights, which CreateProcessW never grants), ShellExecuteExW with the verb
// "open", through which Windows asks the user's consent (UAC) and starts it elevated. The
// working directory is the same either way. Throws plataforma::ErrorPlataforma.
Proceso iniciar_programa(const std::wstring& programa, const std::vector<std::wstring>& argumentos,
                         const std::wstring& carpeta, FuncionCrearProceso crear = &CreateProcessW);

// Runs a line through cmd.exe (%ComSpec%) exactly as written, inner quotes included, without
// a console window. When waited for, returns its exit status; otherwise 0 at once. Throws
// plataforma::ErrorPlataforma when the shell cannot be started.
int ejecutar_en_shell(const std::string& linea, bool esperar);

}  // namespace arranque_win32

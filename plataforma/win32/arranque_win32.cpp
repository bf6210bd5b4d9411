#include "plataforma/win32/arranque_win32.h"

namespace arranque_win32 {

namespace {

std::wstring ruta_shell() {
    wchar_t ruta[MAX_PATH];
    const DWORD largo = GetEnvironmentVariableW(L"ComSpec", ruta, MAX_PATH);
    if (largo > 0 && largo < MAX_PATH) return std::wstring(ruta, largo);
    return L"cmd.exe";
}

}  // namespace

std::wstring citar(const std::wstring& argumento) {
    if (!argumento.empty() && argumento.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argumento;
    }
    std::wstring salida = L"\"";
    std::size_t barras = 0;
    for (wchar_t c : argumento) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        salida.append(c == L'"' ? barras * 2 + 1 : barras, L'\\');
        barras = 0;
        salida.push_back(c);
    }
    salida.append(barras * 2, L'\\');
    salida.push_back(L'"');
    return salida;
}

Proceso crear_proceso(const wchar_t* programa, std::wstring linea, const std::wstring& carpeta,
                      DWORD banderas, const std::string& que) {
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(programa, linea.data(), nullptr, nullptr, FALSE, banderas, nullptr,
                        carpeta.empty() ? nullptr : carpeta.c_str(), &inicio, &info)) {
        texto_win32::fallar("CreateProcessW " + que);
    }
    CloseHandle(info.hThread);
    return Proceso{info.hProcess, info.dwProcessId};
}

int ejecutar_en_shell(const std::string& linea, bool esperar) {
    // /s /c "..." hands the line to cmd.exe exactly as written, inner quotes included.
    const std::wstring shell = ruta_shell();
    std::wstring orden = citar(shell) + L" /s /c \"" + texto_win32::a_utf16(linea) + L"\"";
    const Proceso p = crear_proceso(shell.c_str(), orden, {}, CREATE_NO_WINDOW, "cmd.exe");
    DWORD estado = 0;
    if (esperar) {
        WaitForSingleObject(p.manejador, INFINITE);
        GetExitCodeProcess(p.manejador, &estado);
    }
    CloseHandle(p.manejador);
    return static_cast<int>(estado);
}

}  // namespace arranque_win32

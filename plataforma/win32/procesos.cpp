// Processes: naming, listing, starting (directly or through cmd.exe) and forced termination.
// windows.h first, as every other Win32 header expects.
#include "plataforma/win32/texto_win32.h"

#include <tlhelp32.h>

#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when it holds
// blanks or quotes (or is empty), backslashes doubled only where they precede a quote.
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

struct Proceso {
    HANDLE manejador;
    DWORD pid;
};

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

std::wstring ruta_shell() {
    wchar_t ruta[MAX_PATH];
    const DWORD largo = GetEnvironmentVariableW(L"ComSpec", ruta, MAX_PATH);
    if (largo > 0 && largo < MAX_PATH) return std::wstring(ruta, largo);
    return L"cmd.exe";
}

}  // namespace

std::string nombre_ejecutable(Pid pid) {
    HANDLE proceso = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (proceso == nullptr) texto_win32::fallar("OpenProcess " + std::to_string(pid));
    // An ended process may linger while someone holds a handle to it; it has no name then.
    DWORD estado = 0;
    if (GetExitCodeProcess(proceso, &estado) && estado != STILL_ACTIVE) {
        CloseHandle(proceso);
        throw ErrorPlataforma("el proceso " + std::to_string(pid) + " ha terminado");
    }
    std::wstring ruta(32768, L'\0');
    DWORD largo = static_cast<DWORD>(ruta.size());
    const BOOL bien = QueryFullProcessImageNameW(proceso, 0, ruta.data(), &largo);
    const DWORD error = GetLastError();
    CloseHandle(proceso);
    if (!bien) texto_win32::fallar("QueryFullProcessImageNameW " + std::to_string(pid), error);
    ruta.resize(largo);
    const auto barra = ruta.find_last_of(L"\\/");
    return texto_win32::a_utf8(
        texto_win32::minusculas(barra == std::wstring::npos ? ruta : ruta.substr(barra + 1)));
}

std::vector<std::string> procesos() {
    HANDLE foto = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (foto == INVALID_HANDLE_VALUE) texto_win32::fallar("CreateToolhelp32Snapshot");
    std::vector<std::string> nombres;
    PROCESSENTRY32W entrada{};
    entrada.dwSize = sizeof(entrada);
    for (BOOL hay = Process32FirstW(foto, &entrada); hay; hay = Process32NextW(foto, &entrada)) {
        nombres.push_back(texto_win32::a_utf8(entrada.szExeFile));
    }
    CloseHandle(foto);
    return nombres;
}

Pid lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::string& carpeta_trabajo) {
    const std::wstring ruta = texto_win32::a_utf16(programa);
    std::wstring linea = citar(ruta);
    for (const auto& argumento : argumentos) linea += L" " + citar(texto_win32::a_utf16(argumento));
    // The program named with its path is started as it is; a bare name is looked up on PATH.
    const bool con_ruta = ruta.find_first_of(L"\\/:") != std::wstring::npos;
    const Proceso p = crear_proceso(con_ruta ? ruta.c_str() : nullptr, linea,
                                    texto_win32::a_utf16(carpeta_trabajo), 0, programa);
    CloseHandle(p.manejador);
    return static_cast<Pid>(p.pid);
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

void terminar_por_nombre(const std::string& nombre) {
    ejecutar_en_shell("taskkill /IM " + nombre + " /F", true);
}

void abrir_en_navegador(const std::string& direccion) {
    ejecutar_en_shell("start \"\" chrome \"" + direccion + "\"", false);
}

}  // namespace plataforma

// Processes: naming, listing, starting (directly or elevated) with each started process's
// handle kept, waiting for a process's end and ending one by that handle, their integrity
// level, and the browser that opens an address.
// windows.h first, as every other Win32 header expects.
#include "plataforma/win32/arranque_win32.h"
#include "plataforma/windows_comun/texto_win32.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/plataforma.h"

namespace plataforma {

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

Pid proceso_propio() { return static_cast<Pid>(GetCurrentProcessId()); }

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

namespace {

// Sets `entorno`'s variables in our own environment for as long as it lives, then puts back
// what was there: the child takes the environment it is started with, and one thread at a
// time starts programs (the preparation's, then the GUI thread once the preparation is over).
class EntornoPrestado {
  public:
    explicit EntornoPrestado(const std::vector<std::string>& entorno) {
        for (const auto& e : entorno) {
            const auto igual = e.find('=');
            const std::wstring nombre = texto_win32::a_utf16(e.substr(0, igual));
            const DWORD largo = GetEnvironmentVariableW(nombre.c_str(), nullptr, 0);
            std::optional<std::wstring> antes;
            if (largo > 0) {
                std::wstring valor(largo, L'\0');
                valor.resize(GetEnvironmentVariableW(nombre.c_str(), valor.data(), largo));
                antes = valor;
            }
            anteriores_.push_back({nombre, antes});
            const std::wstring valor =
                texto_win32::a_utf16(igual == std::string::npos ? "" : e.substr(igual + 1));
            SetEnvironmentVariableW(nombre.c_str(), valor.c_str());
        }
    }
    ~EntornoPrestado() {
        for (const auto& [nombre, antes] : anteriores_) {
            SetEnvironmentVariableW(nombre.c_str(), antes ? antes->c_str() : nullptr);
        }
    }
    EntornoPrestado(const EntornoPrestado&) = delete;
    EntornoPrestado& operator=(const EntornoPrestado&) = delete;

  private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> anteriores_;
};

}  // namespace

namespace {

// How long a forced termination waits for the process to be gone.
constexpr DWORD ESPERA_TERMINAR_MS = 5000;
// The exit status a forced end leaves, the one taskkill /F leaves.
constexpr UINT ESTADO_FORZADO = 1;

// The handles of the processes that lanzar started, by pid, kept open for as long as this
// program runs: an open handle keeps its process's id from being given to another, so the pid
// names that very process to the end. Never destroyed (nothing else outlives main() here, but
// a handle closed at exit would only be closed by the system a moment later anyway).
struct Lanzados {
    std::mutex cerrojo;
    std::map<Pid, HANDLE> manejadores;
};

Lanzados& lanzados() {
    static Lanzados* l = new Lanzados;
    return *l;
}

std::optional<HANDLE> manejador_lanzado(Pid pid) {
    Lanzados& l = lanzados();
    std::lock_guard<std::mutex> c(l.cerrojo);
    const auto m = l.manejadores.find(pid);
    if (m == l.manejadores.end()) return std::nullopt;
    return m->second;
}

DWORD milisegundos(std::chrono::milliseconds limite) {
    return static_cast<DWORD>(std::min<std::chrono::milliseconds::rep>(
        std::max<std::chrono::milliseconds::rep>(limite.count(), 0), INFINITE - 1));
}

}  // namespace

Pid lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::string& carpeta_trabajo, const std::vector<std::string>& entorno) {
    const EntornoPrestado prestado(entorno);
    std::vector<std::wstring> anchos;
    for (const auto& argumento : argumentos) anchos.push_back(texto_win32::a_utf16(argumento));
    const arranque_win32::Proceso p = arranque_win32::iniciar_programa(
        texto_win32::a_utf16(programa), anchos, texto_win32::a_utf16(carpeta_trabajo));
    Lanzados& l = lanzados();
    std::lock_guard<std::mutex> c(l.cerrojo);
    // While a handle is kept its pid is given to no other process: one pid, one entry.
    l.manejadores[static_cast<Pid>(p.pid)] = p.manejador;
    return static_cast<Pid>(p.pid);
}

bool esperar_fin_proceso(Pid pid, std::chrono::milliseconds limite) {
    if (const auto manejador = manejador_lanzado(pid)) {
        return WaitForSingleObject(*manejador, milisegundos(limite)) == WAIT_OBJECT_0;
    }
    HANDLE ajeno = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (ajeno == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    const bool terminado = WaitForSingleObject(ajeno, milisegundos(limite)) == WAIT_OBJECT_0;
    CloseHandle(ajeno);
    return terminado;
}

// TerminateProcess refuses a process that is already ending (ERROR_ACCESS_DENIED): the wait
// that follows tells either way.
bool terminar_proceso_lanzado(Pid pid) {
    const auto manejador = manejador_lanzado(pid);
    if (!manejador) return false;  // not ours: left alone
    TerminateProcess(*manejador, ESTADO_FORZADO);
    return WaitForSingleObject(*manejador, ESPERA_TERMINAR_MS) == WAIT_OBJECT_0;
}

namespace {

// The integrity level of a process's token (SECURITY_MANDATORY_MEDIUM_RID for a user's
// programs, _HIGH_RID for one run as administrator); nothing when it cannot be read, with the
// reason in `error`.
std::optional<DWORD> nivel_integridad(HANDLE proceso, DWORD& error) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(proceso, TOKEN_QUERY, &token)) {
        error = GetLastError();
        return std::nullopt;
    }
    DWORD largo = 0;
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &largo);
    std::vector<unsigned char> datos(largo > 0 ? largo : 1);
    const BOOL leido = GetTokenInformation(token, TokenIntegrityLevel, datos.data(), largo, &largo);
    error = GetLastError();
    CloseHandle(token);
    if (!leido) return std::nullopt;
    const auto* etiqueta = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(datos.data());
    const PSID sid = etiqueta->Label.Sid;
    return *GetSidSubAuthority(sid, static_cast<DWORD>(*GetSidSubAuthorityCount(sid) - 1));
}

}  // namespace

// PROCESS_QUERY_LIMITED_INFORMATION is granted across integrity levels, so the other process
// can be asked; a token that its own security refuses to show us (ERROR_ACCESS_DENIED) is
// taken for a more privileged one too.
bool proceso_elevado(Pid pid) {
    HANDLE proceso = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (proceso == nullptr) return false;
    DWORD error = 0;
    const auto suyo = nivel_integridad(proceso, error);
    CloseHandle(proceso);
    if (!suyo) return error == ERROR_ACCESS_DENIED;
    const auto mio = nivel_integridad(GetCurrentProcess(), error);
    return mio && *suyo > *mio;
}

namespace {

// ShellExecuteExW finds a browser as the Run box does: by its App Paths entry (which Chrome's
// and Edge's installers write) or on PATH. No error box of the shell's own: a missing browser
// is only the next one's turn.
bool abrir_con(const wchar_t* programa, const std::wstring& parametros) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = programa;
    info.lpParameters = parametros.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace

// Chrome, then Edge (every Windows 10 and 11 has it), then whatever opens the address for the
// user: the default browser, through the address's own handler.
void abrir_en_navegador(const std::string& direccion) {
    const std::wstring ancha = texto_win32::a_utf16(direccion);
    for (const wchar_t* navegador : {L"chrome.exe", L"msedge.exe"}) {
        if (abrir_con(navegador, arranque_win32::citar(ancha))) return;
    }
    const auto resultado =
        ShellExecuteW(nullptr, L"open", ancha.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(resultado) <= 32) {
        throw ErrorPlataforma("ShellExecuteW " + direccion + ": código " +
                              std::to_string(reinterpret_cast<INT_PTR>(resultado)));
    }
}

}  // namespace plataforma

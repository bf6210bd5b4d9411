// Top-level windows through the Win32 window manager. A handle travels as its integer value.
// windows.h first, as every other Win32 header expects.
#include "plataforma/windows_comun/texto_win32.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "plataforma/descripcion_por_llamadas.h"
#include "plataforma/plataforma.h"

namespace plataforma {

using texto_win32::a_hwnd;

namespace {

BOOL CALLBACK agregar_ventana(HWND hwnd, LPARAM lista) {
    reinterpret_cast<std::vector<Ventana>*>(lista)->push_back(
        static_cast<Ventana>(reinterpret_cast<UINT_PTR>(hwnd)));
    return TRUE;
}

}  // namespace

std::vector<Ventana> enumerar_ventanas() {
    std::vector<Ventana> lista;
    SetLastError(ERROR_SUCCESS);
    // A desktop with no top-level window at all answers FALSE with no error set.
    if (!EnumWindows(agregar_ventana, reinterpret_cast<LPARAM>(&lista)) &&
        GetLastError() != ERROR_SUCCESS) {
        texto_win32::fallar("EnumWindows");
    }
    return lista;
}

bool es_ventana(Ventana v) { return v != 0 && IsWindow(a_hwnd(v)); }
bool es_visible(Ventana v) { return v != 0 && IsWindowVisible(a_hwnd(v)); }
bool esta_minimizada(Ventana v) { return v != 0 && IsIconic(a_hwnd(v)); }
bool tiene_dueno(Ventana v) { return v != 0 && GetWindow(a_hwnd(v), GW_OWNER) != nullptr; }
bool siempre_encima(Ventana v) {
    return v != 0 && (GetWindowLongPtrW(a_hwnd(v), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool con_maximizar(Ventana v) {
    return v != 0 && (GetWindowLongPtrW(a_hwnd(v), GWL_STYLE) & WS_MAXIMIZEBOX) != 0;
}
bool de_herramienta(Ventana v) {
    return v != 0 && (GetWindowLongPtrW(a_hwnd(v), GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
}
std::optional<std::string> rol_ventana(Ventana) { return std::nullopt; }

std::string titulo_ventana(Ventana v) {
    const int largo = GetWindowTextLengthW(a_hwnd(v));
    if (largo <= 0) return {};
    std::wstring titulo(static_cast<std::size_t>(largo) + 1, L'\0');
    const int leidos = GetWindowTextW(a_hwnd(v), titulo.data(), largo + 1);
    titulo.resize(static_cast<std::size_t>(leidos > 0 ? leidos : 0));
    return texto_win32::a_utf8(titulo);
}

std::string clase_ventana(Ventana v) {
    wchar_t clase[257];  // a window class name has at most 256 characters
    const int largo = GetClassNameW(a_hwnd(v), clase, 257);
    if (largo <= 0) texto_win32::fallar("GetClassNameW " + std::to_string(v));
    return texto_win32::a_utf8(std::wstring_view(clase, static_cast<std::size_t>(largo)));
}

std::string instancia_ventana(Ventana v) { return clase_ventana(v); }

Rectangulo rectangulo_ventana(Ventana v) {
    RECT r;
    if (!GetWindowRect(a_hwnd(v), &r)) texto_win32::fallar("GetWindowRect " + std::to_string(v));
    return Rectangulo{r.left, r.top, r.right, r.bottom};
}

Pid pid_de_ventana(Ventana v) {
    DWORD pid = 0;
    if (GetWindowThreadProcessId(a_hwnd(v), &pid) == 0 || pid == 0) {
        texto_win32::fallar("GetWindowThreadProcessId " + std::to_string(v));
    }
    return static_cast<Pid>(pid);
}

// Each question is a call of its own into the window manager, which answers it at once; a
// list is no cheaper asked together.
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas) {
    return por_llamadas::describir(ventanas);
}

// Windows tells no program of another's windows coming and going without a hook into every
// process (SetWinEventHook's out-of-context events still need a message loop on this thread):
// the scan looks again after its period, or at once when it is to stop.
bool esperar_cambio_ventanas(Ventana, std::chrono::milliseconds periodo, std::stop_token parada) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock<std::mutex> l(m);
    cv.wait_for(l, parada, periodo, [] { return false; });
    return false;
}

bool mover_ventana(Ventana v, int x, int y, int w, int h) {
    return MoveWindow(a_hwnd(v), x, y, w, h, TRUE) != 0;
}

bool cerrar_ventana(Ventana v) { return PostMessageW(a_hwnd(v), WM_CLOSE, 0, 0) != 0; }

bool minimizar_ventana(Ventana v) {
    if (!es_ventana(v)) return false;
    // ShowWindow answers whether the window was visible before, not whether it worked.
    ShowWindow(a_hwnd(v), SW_MINIMIZE);
    return IsIconic(a_hwnd(v)) != 0;
}

bool con_minimizar(Ventana v) {
    return v != 0 && IsWindow(a_hwnd(v)) &&
           (GetWindowLongPtrW(a_hwnd(v), GWL_STYLE) & WS_MINIMIZEBOX) != 0;
}

bool traer_al_frente(Ventana v) { return v != 0 && SetForegroundWindow(a_hwnd(v)) != 0; }

// The process the user has just started may give the foreground away; SetForegroundWindow
// alone leaves a minimised window on the task bar.
bool mostrar_ventana(Ventana v) {
    HWND h = a_hwnd(v);
    if (v == 0 || !IsWindow(h)) return false;
    if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
    BringWindowToTop(h);
    return SetForegroundWindow(h) != 0;
}

}  // namespace plataforma

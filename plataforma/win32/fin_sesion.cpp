// The end of the session on Windows. The system asks every top-level window with
// WM_QUERYENDSESSION, then tells it WM_ENDSESSION and may end the process as soon as that is
// answered; a console's Ctrl+C, Ctrl+Break or close reaches a handler on a thread the system
// makes, and a close ends the process when the handler returns. So a hidden top-level window
// of our own, on a thread of its own, hears the session, and both answers are held back until
// the program has closed itself (terminar_proceso ends every thread) or the system stops
// waiting for it.
#include "plataforma/windows_comun/texto_win32.h"

#include <mutex>
#include <thread>

#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

constexpr wchar_t CLASE[] = L"TamborelFinDeSesion";

// Set once, before the window and the console handler exist; only called after that.
std::function<void(const std::string&)>& aviso_guardado() {
    static std::function<void(const std::string&)> aviso;
    return aviso;
}

// Called once per session's end: a second WM_ENDSESSION (one per window of ours) or a close
// after a Ctrl+C finds the close already under way.
void avisar_una_vez(const char* peticion) {
    static std::once_flag una_vez;
    std::call_once(una_vez, [peticion] { aviso_guardado()(peticion); });
}

// The program ends itself; this thread only waits for it.
[[noreturn]] void esperar_al_fin() {
    for (;;) Sleep(INFINITE);
}

LRESULT CALLBACK procedimiento(HWND ventana, UINT mensaje, WPARAM w, LPARAM l) {
    switch (mensaje) {
        case WM_QUERYENDSESSION:
            // Shown by the system beside our name while the recording is saved.
            ShutdownBlockReasonCreate(ventana, L"Tamborel guarda la grabación y cierra OBS");
            return TRUE;
        case WM_ENDSESSION:
            if (w) {
                avisar_una_vez("WM_ENDSESSION");
                esperar_al_fin();
            }
            ShutdownBlockReasonDestroy(ventana);
            return 0;
        default: return DefWindowProcW(ventana, mensaje, w, l);
    }
}

void escuchar_sesion() {
    WNDCLASSW clase{};
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = GetModuleHandleW(nullptr);
    clase.lpszClassName = CLASE;
    if (!RegisterClassW(&clase)) return;
    // Top-level and never shown: a message-only window hears no session's end.
    HWND ventana = CreateWindowExW(0, CLASE, L"Tamborel", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                   nullptr, clase.hInstance, nullptr);
    if (!ventana) return;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

BOOL WINAPI al_evento_consola(DWORD evento) {
    switch (evento) {
        case CTRL_C_EVENT: avisar_una_vez("CTRL_C_EVENT"); return TRUE;
        case CTRL_BREAK_EVENT: avisar_una_vez("CTRL_BREAK_EVENT"); return TRUE;
        case CTRL_CLOSE_EVENT: avisar_una_vez("CTRL_CLOSE_EVENT"); esperar_al_fin();
        case CTRL_LOGOFF_EVENT: avisar_una_vez("CTRL_LOGOFF_EVENT"); esperar_al_fin();
        case CTRL_SHUTDOWN_EVENT: avisar_una_vez("CTRL_SHUTDOWN_EVENT"); esperar_al_fin();
        default: return FALSE;
    }
}

}  // namespace

void vigilar_fin_de_sesion(std::function<void(const std::string& peticion)> aviso) {
    static std::once_flag una_vez;
    std::call_once(una_vez, [&aviso] {
        aviso_guardado() = std::move(aviso);
        std::thread(escuchar_sesion).detach();
        SetConsoleCtrlHandler(al_evento_consola, TRUE);
    });
}

}  // namespace plataforma

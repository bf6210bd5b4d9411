// Stand-in for chrome.exe, msedge.exe, firefox.exe and obs64.exe in the Wine tests: one visible
// top-level window of the class, title, place and size given on the command line, that closes on
// WM_CLOSE. A bare argument (as `start "" chrome "<address>"` passes it) becomes the title.
//
//   --titulo T  --clase C  --x X --y Y --ancho W --alto H   the window (defaults below)
//   --minimizada | --oculta         shown minimised, or never shown
//   --ignora-cierre                 WM_CLOSE does nothing (only a forced end stops it)
//   --sin-ventana                   no window at all: a process that only waits
//   --con-dueno                     also an owned window, titled "<T> (ventana con dueño)"
//   --vida S                        ends by itself after S seconds (default 120)
//   --encima                        always on top (WS_EX_TOPMOST), as a browser's PiP window
//   --sin-maximizar                 no minimise and no maximise box, as a browser's PiP window
//   --herramienta                   a tool window (WS_EX_TOOLWINDOW), as a browser's pop-up
// As OBS Studio behaves on a user's machine:
//   --pregunta                      first a top-level question box (MessageBoxW, yes/no, no
//                                   owner), as OBS's question after an unclean exit; the window
//                                   comes once it is answered
//   --a-bandeja                     hides itself when minimised, as OBS set to "minimise to tray"
// With SUSTITUTO_OPCIONES set, its options come before the command line's. With
// SUSTITUTO_ANOTAR_CARPETA set, the working folder is added to the file it names; with
// SUSTITUTO_ANOTAR_ARGUMENTOS, the command line's arguments: one line per start, in UTF-8.
//
// From the environment, for the tests of the whole installed program, which starts these
// programs itself:
//   SUSTITUTO_SERVIDOR_OBS=<line>   as obs64.exe only: starts this command line (the fake
//                                   obs-websocket server) and ends it with itself, as OBS's own
//                                   server lives and dies with OBS
//   SUSTITUTO_ANOTAR_CIERRE=<file>  adds "<exe> <title>" to the file at each WM_CLOSE
//   SUSTITUTO_ANOTAR_FIN=<file>     adds "fin" to the file when it ends by itself, not by force
//                                   (a forced end may leave any status)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

struct Opciones {
    std::wstring titulo = L"Imagen en imagen";
    std::wstring clase = L"Chrome_WidgetWin_1";
    int x = 100, y = 100, ancho = 400, alto = 300;
    bool minimizada = false, oculta = false, ignora_cierre = false, sin_ventana = false,
         con_dueno = false, encima = false;
    bool sin_maximizar = false, herramienta = false;
    bool pregunta = false, a_bandeja = false;
    int vida = 120;
};

// The UTF-8 form of a text, for the notes.
std::string utf8(const std::wstring& texto) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string salida(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, texto.data(), static_cast<int>(texto.size()), salida.data(),
                        bytes, nullptr, nullptr);
    return salida;
}

std::wstring variable(const wchar_t* nombre) {
    wchar_t valor[4096];
    const DWORD largo = GetEnvironmentVariableW(nombre, valor, 4096);
    return largo > 0 && largo < 4096 ? std::wstring(valor, largo) : std::wstring();
}

// This program's own file name, lower-cased ("obs64.exe").
std::wstring nombre_propio() {
    wchar_t ruta[MAX_PATH];
    const DWORD largo = GetModuleFileNameW(nullptr, ruta, MAX_PATH);
    std::wstring nombre(ruta, largo);
    nombre = nombre.substr(nombre.find_last_of(L'\\') + 1);
    CharLowerBuffW(nombre.data(), static_cast<DWORD>(nombre.size()));
    return nombre;
}

void anotar(const std::wstring& archivo, const std::string& linea) {
    HANDLE h = CreateFileW(archivo.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string texto = linea + "\n";
    DWORD escritos = 0;
    WriteFile(h, texto.data(), static_cast<DWORD>(texto.size()), &escritos, nullptr);
    CloseHandle(h);
}

void anotar_cierre(HWND hwnd) {
    const std::wstring archivo = variable(L"SUSTITUTO_ANOTAR_CIERRE");
    if (archivo.empty()) return;
    wchar_t titulo[512];
    const int largo = GetWindowTextW(hwnd, titulo, 512);
    anotar(archivo, utf8(nombre_propio()) + " " + utf8(std::wstring(titulo, largo)));
}

// OBS's main window as OBS titles it; the program launches OBS with none of these options.
Opciones opciones_por_defecto() {
    Opciones o;
    if (nombre_propio() == L"obs64.exe") {
        o.titulo = L"OBS 30.2.3 - Profile: Untitled - Scenes: Untitled";
        o.clase = L"Qt663QWindowIcon";
        o.x = o.y = 0;
        o.ancho = 1280;
        o.alto = 720;
        o.vida = 600;
    }
    return o;
}

// The command line's options, after those of SUSTITUTO_OPCIONES: how a test gives them to a
// stand-in that the program under test starts with arguments of its own.
Opciones leer_opciones() {
    Opciones o = opciones_por_defecto();
    std::wstring linea = L"sustituto";
    wchar_t entorno[1024];
    const DWORD largo = GetEnvironmentVariableW(L"SUSTITUTO_OPCIONES", entorno, 1024);
    if (largo > 0 && largo < 1024) linea += L" " + std::wstring(entorno, largo);
    const wchar_t* propia = GetCommandLineW();
    int n_propia = 0;
    wchar_t** suyos = CommandLineToArgvW(propia, &n_propia);
    for (int i = 1; i < n_propia; ++i) linea += L" \"" + std::wstring(suyos[i]) + L"\"";
    LocalFree(suyos);
    int n = 0;
    wchar_t** args = CommandLineToArgvW(linea.c_str(), &n);
    for (int i = 1; i < n; ++i) {
        const std::wstring a = args[i];
        auto valor = [&]() -> std::wstring { return i + 1 < n ? args[++i] : L""; };
        if (a == L"--titulo")
            o.titulo = valor();
        else if (a == L"--clase")
            o.clase = valor();
        else if (a == L"--x")
            o.x = _wtoi(valor().c_str());
        else if (a == L"--y")
            o.y = _wtoi(valor().c_str());
        else if (a == L"--ancho")
            o.ancho = _wtoi(valor().c_str());
        else if (a == L"--alto")
            o.alto = _wtoi(valor().c_str());
        else if (a == L"--vida")
            o.vida = _wtoi(valor().c_str());
        else if (a == L"--minimizada")
            o.minimizada = true;
        else if (a == L"--oculta")
            o.oculta = true;
        else if (a == L"--ignora-cierre")
            o.ignora_cierre = true;
        else if (a == L"--sin-ventana")
            o.sin_ventana = true;
        else if (a == L"--con-dueno")
            o.con_dueno = true;
        else if (a == L"--encima")
            o.encima = true;
        else if (a == L"--sin-maximizar")
            o.sin_maximizar = true;
        else if (a == L"--herramienta")
            o.herramienta = true;
        else if (a == L"--pregunta")
            o.pregunta = true;
        else if (a == L"--a-bandeja")
            o.a_bandeja = true;
        else if (a.rfind(L"--", 0) == 0)
            continue;  // meant for the program stood in for (OBS's own), passed over as it does
        else
            o.titulo = a;
    }
    LocalFree(args);
    return o;
}

bool ignora_cierre = false;
bool a_bandeja = false;

// The server runs in a job that ends its processes when its last handle closes: with this
// process, however it ends (closed, or ended by force through its handle).
void iniciar_servidor() {
    if (nombre_propio() != L"obs64.exe") return;
    std::wstring linea = variable(L"SUSTITUTO_SERVIDOR_OBS");
    if (linea.empty()) return;
    HANDLE trabajo = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limite{};
    limite.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(trabajo, JobObjectExtendedLimitInformation, &limite, sizeof(limite));
    STARTUPINFOW inicio{};
    inicio.cb = sizeof(inicio);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, linea.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &inicio, &info)) {
        return;
    }
    AssignProcessToJobObject(trabajo, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

LRESULT CALLBACK procedimiento(HWND hwnd, UINT mensaje, WPARAM w, LPARAM l) {
    switch (mensaje) {
        case WM_CLOSE:
            anotar_cierre(hwnd);
            if (!ignora_cierre) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            if (GetWindow(hwnd, GW_OWNER) == nullptr) PostQuitMessage(0);
            return 0;
        case WM_TIMER:
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            if (a_bandeja && w == SIZE_MINIMIZED) ShowWindow(hwnd, SW_HIDE);
            return 0;
        default:
            return DefWindowProcW(hwnd, mensaje, w, l);
    }
}

// Where and with which arguments it was started, for a test that did not start it itself.
void anotar_inicio() {
    if (const std::wstring archivo = variable(L"SUSTITUTO_ANOTAR_CARPETA"); !archivo.empty()) {
        wchar_t carpeta[MAX_PATH];
        const DWORD largo = GetCurrentDirectoryW(MAX_PATH, carpeta);
        anotar(archivo, utf8(std::wstring(carpeta, largo)));
    }
    if (const std::wstring archivo = variable(L"SUSTITUTO_ANOTAR_ARGUMENTOS"); !archivo.empty()) {
        int n = 0;
        wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &n);
        std::wstring argumentos;
        for (int i = 1; i < n; ++i) argumentos += (i > 1 ? L" " : L"") + std::wstring(args[i]);
        LocalFree(args);
        anotar(archivo, utf8(argumentos));
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instancia, HINSTANCE, LPSTR, int) {
    anotar_inicio();
    iniciar_servidor();
    const Opciones o = leer_opciones();
    ignora_cierre = o.ignora_cierre;
    a_bandeja = o.a_bandeja;
    const UINT_PTR vida = static_cast<UINT_PTR>(o.vida) * 1000;
    if (o.sin_ventana) {
        Sleep(static_cast<DWORD>(vida));
        return 0;
    }
    if (o.pregunta) {
        const std::wstring pregunta = o.titulo + L" (pregunta)";
        MessageBoxW(nullptr, pregunta.c_str(), pregunta.c_str(), MB_YESNO | MB_ICONWARNING);
    }
    WNDCLASSEXW clase{};
    clase.cbSize = sizeof(clase);
    clase.lpfnWndProc = procedimiento;
    clase.hInstance = instancia;
    clase.lpszClassName = o.clase.c_str();
    clase.hCursor = LoadCursor(nullptr, IDC_ARROW);
    if (!RegisterClassExW(&clase)) return 2;
    // Titled last, once shown: a test that sees the title knows the window is ready.
    const DWORD estilo_extendido =
        (o.encima ? WS_EX_TOPMOST : 0u) | (o.herramienta ? WS_EX_TOOLWINDOW : 0u);
    const DWORD estilo = o.sin_maximizar ? WS_OVERLAPPEDWINDOW & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
                                         : WS_OVERLAPPEDWINDOW;
    HWND ventana = CreateWindowExW(estilo_extendido, o.clase.c_str(), L"", estilo, o.x, o.y,
                                   o.ancho, o.alto, nullptr, nullptr, instancia, nullptr);
    if (ventana == nullptr) return 3;
    if (o.con_dueno) {
        const std::wstring titulo = o.titulo + L" (ventana con dueño)";
        HWND con_dueno =
            CreateWindowExW(0, o.clase.c_str(), titulo.c_str(), WS_OVERLAPPEDWINDOW, o.x + 20,
                            o.y + 20, 200, 100, ventana, nullptr, instancia, nullptr);
        if (con_dueno != nullptr) ShowWindow(con_dueno, SW_SHOWNORMAL);
    }
    if (!o.oculta) ShowWindow(ventana, o.minimizada ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    SetWindowTextW(ventana, o.titulo.c_str());
    SetTimer(ventana, 1, static_cast<UINT>(vida), nullptr);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (const std::wstring fin = variable(L"SUSTITUTO_ANOTAR_FIN"); !fin.empty())
        anotar(fin, "fin");
    return 0;
}

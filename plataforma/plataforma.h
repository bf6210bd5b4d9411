// The one door to the operating system. Exactly one implementation is linked:
// plataforma/win32 (Win32 API), plataforma/linux (X11/EWMH + POSIX) or, in tests,
// plataforma/simulada (an in-memory desktop with a virtual clock). What two of them share is
// written once: plataforma/posix (Linux, and the simulated platform on Linux) and
// plataforma/windows_comun (Win32, and the simulated platform on Windows; its facts on every
// system).
//
// Strings are UTF-8 everywhere; win32 converts to UTF-16 at the call.
// Failures that a caller reports with a description are thrown as ErrorPlataforma;
// plain questions ("is it visible?") answer false for a window that has gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

namespace plataforma {

class ErrorPlataforma : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A top-level window handle (HWND on Windows, XID on X11). Prints in decimal; 0 is none.
using Ventana = std::uint64_t;
using Pid = std::int64_t;

struct Rectangulo {
    int izquierda = 0;
    int arriba = 0;
    int derecha = 0;
    int abajo = 0;
    int ancho() const { return derecha - izquierda; }
    int alto() const { return abajo - arriba; }
    friend bool operator==(const Rectangulo&, const Rectangulo&) = default;
};

struct Tamano {
    int ancho = 0;
    int alto = 0;
};

// ---- Windows ---------------------------------------------------------------------------

// Top-level windows in the system's order (topmost first, as EnumWindows gives them).
// Throws ErrorPlataforma when the list cannot be obtained.
std::vector<Ventana> enumerar_ventanas();
bool es_ventana(Ventana v);             // IsWindow
bool es_visible(Ventana v);             // IsWindowVisible: a minimised window counts as visible
bool esta_minimizada(Ventana v);        // IsIconic
bool tiene_dueno(Ventana v);            // an owned (transient) window, not a main window
std::string titulo_ventana(Ventana v);  // empty when there is none or the window has gone
// Always on top (WS_EX_TOPMOST; _NET_WM_STATE_ABOVE), as a browser's PiP window is and its
// main window is not. False for a window that has gone.
bool siempre_encima(Ventana v);
// What tells a browser's PiP window from its other windows on Windows: a maximise box
// (WS_MAXIMIZEBOX), which a browser's main windows have and its PiP window has not, and the
// tool-window style (WS_EX_TOOLWINDOW) of its pop-ups and bubbles. X11 windows carry neither
// style: false there, as for a window that has gone.
bool con_maximizar(Ventana v);
bool de_herramienta(Ventana v);
// WM_WINDOW_ROLE: "browser" for a browser's main window, "PictureInPicture" for Firefox's PiP
// window, none for Chromium's; nothing without one, and always nothing on Windows.
std::optional<std::string> rol_ventana(Ventana v);
// These four throw ErrorPlataforma when the window has gone or cannot be read.
std::string clase_ventana(Ventana v);
// The class as the capture input names it: on X11 WM_CLASS's instance name ("Toolkit" for
// Firefox's PiP window, where clase_ventana reads "firefox-esr"), empty without WM_CLASS; on
// Windows the class itself, a window class having one name.
std::string instancia_ventana(Ventana v);
Rectangulo rectangulo_ventana(Ventana v);  // the outer frame, in screen pixels
Pid pid_de_ventana(Ventana v);
// MoveWindow: the frame's top-left corner at (x, y) and the frame's size (w, h).
// Returns the call's own result; the caller reads the rectangle back.
bool mover_ventana(Ventana v, int x, int y, int w, int h);
bool cerrar_ventana(Ventana v);  // a close request (WM_CLOSE), not waited for
bool minimizar_ventana(Ventana v);
// A minimise box (WS_MINIMIZEBOX): a program's main window has one, its question boxes and
// dialogs have none, so a window without one is never minimised for it. On X11, where the
// window manager draws the buttons, a window typed _NET_WM_WINDOW_TYPE_DIALOG has none. False
// for a window that has gone.
bool con_minimizar(Ventana v);
bool traer_al_frente(Ventana v);
// What a user does to get a window back: restored if it is minimised, raised, given the focus.
// False when the window has gone or the system refused.
bool mostrar_ventana(Ventana v);
// The primary screen, read afresh at every call: its rectangle on the desktop (a second
// monitor may put its top-left corner away from (0, 0)) and its size, the rectangle's.
// Throws ErrorPlataforma when the display cannot be read.
Rectangulo rectangulo_pantalla();
Tamano tamano_pantalla();

// Everything a sweep over the window list asks of one window, as the single calls above
// answer it; a reading that would throw is nothing here.
struct DescripcionVentana {
    Ventana ventana = 0;
    bool existe = false;       // es_ventana
    bool visible = false;      // es_visible
    bool minimizada = false;   // esta_minimizada
    bool con_dueno = false;    // tiene_dueno
    bool encima = false;       // siempre_encima
    bool maximizable = false;  // con_maximizar
    bool herramienta = false;  // de_herramienta
    // The window belongs to this very process (pid_de_ventana == proceso_propio): its title is
    // not read, for on Windows that would wait on our own GUI thread, and no sweep looks at it.
    bool propia = false;
    // A native Wayland client's window (not XWayland's): its class and instance are its
    // app_id, and it has no role.
    bool nativa_wayland = false;
    std::string titulo;              // titulo_ventana
    std::optional<std::string> rol;  // rol_ventana
    std::optional<std::string> clase;
    std::optional<std::string> instancia;
    std::optional<Pid> pid;
    std::optional<Rectangulo> rectangulo;
    friend bool operator==(const DescripcionVentana&, const DescripcionVentana&) = default;
};
// The scan's wait between two passes over the window list, on the scanning thread: until the
// list may have changed or the window `vigilada` (0: none) has changed, or `parada` is
// requested. True when a change woke it, false at its limit or on the stop.
// - X11 tells: it wakes on the root window's _NET_CLIENT_LIST changing (a window added or
//   gone; without a window manager, a top-level window mapped, unmapped or destroyed) and on
//   `vigilada`'s own configure, unmap, destroy and _NET_WM_STATE changes, on the thread's own
//   connection, with no period: only after a change does it wait at most `periodo` once more,
//   for a window whose properties come a moment after it is listed (and the first wait, which
//   selects what it is told of, lasts `periodo` at most too). Between changes it waits at most
//   a long limit, for what X11 does not tell. A change between two waits (during a pass) is
//   kept and wakes the next one at once.
// - Windows, which has no such notification for another program's windows, and the simulated
//   desktop (on its virtual clock): `periodo`, ended early only by the stop.
bool esperar_cambio_ventanas(Ventana vigilada, std::chrono::milliseconds periodo,
                             std::stop_token parada);

// One description per window, in the same order. On X11 every question for the whole list
// goes out before any answer is read, so a list costs about one round trip instead of a
// dozen per window. Never throws: without a display every window reads as gone.
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas);

// ---- Screen cast -----------------------------------------------------------------------

// Whether only a screen cast through the desktop portal reaches this window, where OBS's
// window capture (hechos::TIPO_CAPTURA) cannot: a native Wayland window. False for every window
// the window capture reaches, for one that has gone, and always on Windows.
bool captura_por_portal(Ventana v);
// Makes the portal's next screen-cast request be answered with this window, once: true when
// it will be (a wlroots compositor, whose portal the program runs with a chooser of its own),
// false where the user picks the window in the system's own dialog (GNOME, KDE) or the window
// names nothing the chooser could give. Never throws.
bool elegir_en_portal(Ventana v);

// ---- Processes -------------------------------------------------------------------------

// The lower-cased file name of the process's executable ("chrome.exe", "chromium").
// Throws ErrorPlataforma when the process cannot be named (ended, access refused).
std::string nombre_ejecutable(Pid pid);
// This process's own id, as pid_de_ventana names the owner of one of its windows.
Pid proceso_propio();
// The executable names of the running processes, as the system reports them.
std::vector<std::string> procesos();
// Starts a program with arguments in a working directory ("" keeps ours), without
// waiting; never through a shell. `entorno` holds "NAME=value" entries that the program gets
// over our own environment. The process's handle is kept for as long as this program runs
// (on Windows the HANDLE from CreateProcess, on Linux the child itself, reaped only once its
// end has been recorded), so that its end and its forced termination below reach this very
// process even after its pid has been given to another. Throws ErrorPlataforma when it cannot
// be started.
Pid lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::string& carpeta_trabajo, const std::vector<std::string>& entorno = {});
// What an executable says of its own version: on Windows its file version resource
// ("30.2.3.0"), on Linux the first line that `PROGRAMA --version` prints within a few seconds
// (the program is ended if it runs on). Nothing when it says none.
std::optional<std::string> version_programa(const std::string& programa);
// Waits up to `limite` (0: only asks) for a process to end: true once it has ended, or was not
// there at all. A process that lanzar started is waited for by the handle kept; any other by
// one opened now (a pidfd on Linux, OpenProcess with SYNCHRONIZE on Windows), so nothing polls
// the process list. False when it still runs, or cannot be watched (another user's on Windows).
bool esperar_fin_proceso(Pid pid, std::chrono::milliseconds limite);
// The forced termination of a process that lanzar started, by the handle kept (TerminateProcess
// on Windows, SIGKILL on Linux), waited for: true once it has ended. False for a process that
// lanzar did not start (nothing is done to it: another program's of the same name is the
// user's), or when the termination is refused or the process outlives it.
bool terminar_proceso_lanzado(Pid pid);
// Asks a process that lanzar started to end by itself, not waited for: SIGTERM on Linux (OBS
// 32.1 and later save their settings and quit on it). False where the system has no such
// request (Windows: a program's window is the way to ask) or for a process lanzar did not start.
bool pedir_fin_proceso_lanzado(Pid pid);
// The process runs with more rights than this one (on Windows a higher integrity level: an
// OBS set to run as administrator). Windows then drops our messages to its windows (UIPI) and
// refuses to terminate it, so only its user can close it. False when it cannot be told.
bool proceso_elevado(Pid pid);
// Opens an address in an installed browser (Chrome, Chromium or Edge), else with the
// system's handler; not waited for. Throws ErrorPlataforma when nothing could be started.
void abrir_en_navegador(const std::string& direccion);

// The parent of a process (PPID; on Windows the creator named by the process snapshot);
// nothing when the process has gone, has none, or cannot be read.
std::optional<Pid> proceso_padre(Pid pid);

// ---- Sound -----------------------------------------------------------------------------

// The user's audio server on Linux: PulseAudio, or PipeWire through its PulseAudio server,
// which is what most desktops run. Windows has none of these: there OBS captures one
// program's sound by itself, so hay_servidor_sonido answers false and the rest throw.
struct SumideroSonido {
    std::uint32_t indice = 0;
    std::string nombre;
    friend bool operator==(const SumideroSonido&, const SumideroSonido&) = default;
};
// A playback stream (a sink input), the sink it plays on and the process that opened it
// (its application.process.id, as the client reported it).
struct FlujoSonido {
    std::uint32_t indice = 0;
    std::uint32_t sumidero = 0;
    std::optional<Pid> pid;
    friend bool operator==(const FlujoSonido&, const FlujoSonido&) = default;
};
struct ModuloSonido {
    std::uint32_t indice = 0;
    std::string nombre;      // "module-null-sink"
    std::string argumentos;  // as loaded: "sink_name=x sink_properties=..."
    friend bool operator==(const ModuloSonido&, const ModuloSonido&) = default;
};
// Whether an audio server answers, within a few seconds.
bool hay_servidor_sonido();
// These throw ErrorPlataforma when the server cannot be reached or refuses the request.
std::string sumidero_predeterminado();  // the default sink's name
std::vector<SumideroSonido> sumideros_sonido();
std::vector<FlujoSonido> flujos_sonido();
std::vector<ModuloSonido> modulos_sonido();
// Loads a module with these arguments (each "key=value", no spaces inside one); its index.
std::uint32_t cargar_modulo_sonido(const std::string& nombre,
                                   const std::vector<std::string>& argumentos);
void descargar_modulo_sonido(std::uint32_t indice);
void mover_flujo_sonido(std::uint32_t flujo, const std::string& sumidero);

// ---- Session ---------------------------------------------------------------------------

// How the single-instance guard came out. Only another running instance stops a start: a
// lock that the system will not give (its folder missing or not ours, as after su) leaves the
// program running unguarded, for refusing then would refuse every start for ever.
enum class EstadoInstancia { propia, otra_en_marcha, sin_cerrojo };
struct ResultadoInstancia {
    EstadoInstancia estado = EstadoInstancia::propia;
    std::string fallo;  // with sin_cerrojo: what failed, for the line that says so
};
// Takes the lock named `nombre`, held until the process ends.
ResultadoInstancia adquirir_instancia_unica(const std::string& nombre);
// "es_MX", "en_US": the language the user reads the system in (on Windows the first of the
// preferred display languages, else the regional format); nothing when the platform reports none.
std::optional<std::string> codigo_locale();
// A Wayland desktop session (WAYLAND_DISPLAY set): the program and OBS then reach the
// windows only through XWayland, and a browser running as a native Wayland client shows none.
// Always false on Windows.
bool sesion_wayland();
// %APPDATA% on Windows; $XDG_CONFIG_HOME, else $HOME/.config on Linux; nothing when unset.
std::optional<std::string> carpeta_datos_aplicacion();
// The folder of the program's log files: %LOCALAPPDATA%\Tamborel\logs on Windows;
// $XDG_STATE_HOME/tamborel, else $HOME/.local/state/tamborel on Linux; nothing when unset.
std::optional<std::string> carpeta_registros();
// An environment variable of this process; nothing when it is unset or empty.
std::optional<std::string> variable_entorno(const std::string& nombre);
// The default value (a string) of a key under HKEY_LOCAL_MACHINE, read in the 64-bit view
// ("SOFTWARE\\OBS Studio", where OBS's installer writes its folder); nothing when the key or
// its value is absent, and always nothing where there is no registry (Linux).
std::optional<std::string> valor_registro_maquina(const std::string& clave);
// The real path of the running program's file.
std::string ruta_ejecutable();
bool existe_ruta(const std::string& ruta);
// Creates a folder and its missing parents; false when it cannot (an existing folder is fine).
bool crear_carpetas(const std::string& ruta);
// The names of the plain files in a folder (not of its subfolders), in no order; empty when
// it has none or cannot be read.
std::vector<std::string> archivos_en(const std::string& carpeta);
// Removes one file; false when it cannot (a file that is not there is not removed).
bool borrar_archivo(const std::string& ruta);
// Writes a temporary file beside `ruta`, flushes it to disk and replaces `ruta` in one step.
// Refuses an existing file that the user may not write; keeps an existing file's mode and
// creates a new one private to the user. Throws ErrorPlataforma; on any failure the old file
// is left exactly as it was.
void reemplazar_archivo_atomico(const std::string& ruta, const std::string& bytes);
std::string bytes_aleatorios(std::size_t n);   // from the system's secure generator
std::string sha256(const std::string& bytes);  // the 32 raw bytes of the digest
std::string base64(const std::string& bytes);  // standard alphabet, with padding

// ---- The end of the session -------------------------------------------------------------

// Installs, once, what hears the system ask the program to end: SIGTERM (a log-out, a
// shutdown, kill), SIGINT (Ctrl+C) and SIGHUP (its terminal gone) on Linux; the session's end
// (WM_QUERYENDSESSION, WM_ENDSESSION) and a console's Ctrl+C, Ctrl+Break or close on Windows.
// `aviso` is called with the request's name ("SIGTERM", "WM_ENDSESSION") on a thread of the
// platform's own, never inside a signal handler, once per request; it only passes the word on
// to the GUI thread. Where the system ends the process as soon as the request is answered
// (WM_ENDSESSION, a console's close) that thread then holds the answer back until the program
// has ended itself through terminar_proceso, or the system stops waiting.
void vigilar_fin_de_sesion(std::function<void(const std::string& peticion)> aviso);

// ---- Network ---------------------------------------------------------------------------

// True when a TCP connection to host:puerto opens within tiempo_maximo (each resolved
// address tried in turn); the connection is closed at once without sending anything.
bool probar_puerto(const std::string& host, int puerto, std::chrono::milliseconds tiempo_maximo);

// ---- User ------------------------------------------------------------------------------

// MessageBeep(MB_ICONEXCLAMATION); throws ErrorPlataforma when the beep fails.
void pitido();
// The native information box (MB_ICONINFORMATION, one OK button), above every other
// window, the splash included; blocks until the user confirms. Where the system has none
// (hechos::CAJA_INFORMACION_NATIVA false: X11) the message goes to standard error, and the
// program shows a box of its own.
void mostrar_informacion(const std::string& titulo, const std::string& texto);
// Opens a document with the system's default program, not waited for.
bool abrir_documento(const std::string& ruta);
// Whether a display is there for the toolkit (always true on Windows).
bool hay_pantalla();
// Whether the desktop composes windows, so that a window's clear pixels show what lies under
// it: a compositing manager on X11; always on Windows (DWM has composed since Windows 8).
bool hay_compositor();

// ---- Time and output -------------------------------------------------------------------

using Reloj = std::chrono::steady_clock;
Reloj::time_point ahora();
void dormir(std::chrono::milliseconds tiempo);
// One diagnostic line on standard output (UTF-8, flushed); the line break is added here.
void escribir_linea(const std::string& linea);
// The same on standard error.
void escribir_error(const std::string& linea);
// From now on every line of escribir_linea and escribir_error also goes, as it is written,
// into the new file `ruta` (private to the user), for a user who has no console to read them
// in; false, and nothing changed, when the file cannot be created.
bool registrar_en(const std::string& ruta);
// The one way the program ends: flush both streams, then std::_Exit(estado).
[[noreturn]] void terminar_proceso(int estado);

}  // namespace plataforma

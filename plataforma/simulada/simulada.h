// The simulated desktop's own API, for tests: a test builds the desktop it needs in a few
// lines, drives the virtual clock and reads back what the program did.
// Everything here is guarded; two threads may use the platform at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace simulada {

using plataforma::Pid;
using plataforma::Rectangulo;
using plataforma::Ventana;

struct DatosVentana {
    Ventana hwnd = 0;  // 0: the next free handle is given
    Pid pid = 0;
    // Every member has its own initialiser, so designated initialisers may name any subset.
    std::string ejecutable{};  // as the system reports it; "" makes the owner unnameable
    std::string clase{};
    std::string titulo{};
    Rectangulo rect{};
    bool visible = true;
    bool minimizada = false;
    bool con_dueno = false;
    bool encima = false;       // always on top
    bool minimizable = true;   // a minimise box: false for a question box or a dialog
    bool maximizable = false;  // WS_MAXIMIZEBOX, as a browser's main windows have it
    bool herramienta = false;  // WS_EX_TOOLWINDOW, as a browser's pop-ups and bubbles have it
    std::optional<std::string> rol{};  // WM_WINDOW_ROLE, which Win32 windows never have
    bool por_portal = false;  // a native Wayland window: only the screen-cast portal reaches it
};

// Thrown by terminar_proceso: the status reaches the test instead of ending the process.
struct FinDeProceso {
    int estado;
};

struct Lanzamiento {
    std::string programa;
    std::vector<std::string> argumentos;
    std::string carpeta_trabajo;
    std::vector<std::string> entorno;  // "NAME=value" over the program's own
};

struct Cuadro {
    std::string titulo;
    std::string texto;
};

// Back to an empty desktop: 1920x1080 screen at (0, 0), no windows, no processes, clock at zero,
// empty records, locale "es_ES", no application-data or log folder (no log file), no environment variables or
// registry values, every port closed, no hooks, no faults, executable "/opt/tamborel/tamborel",
// own process id 40000 (a window with that pid is one of the program's own).
// Handles start at 1001 and launched pids at 50001 (only a launched process can be ended
// by force; one added by agregar_proceso with the launched pid stands for its running).
void reiniciar();

// Windows, in list order (topmost first).
Ventana agregar_ventana(DatosVentana datos);
void quitar_ventana(Ventana v);
DatosVentana ventana(Ventana v);  // its current state
void modificar_ventana(Ventana v, const std::function<void(DatosVentana&)>& cambio);
// The primary screen: its size and its top-left corner on the desktop (a second monitor to
// its left or above puts it away from (0, 0)).
void pantalla(int ancho, int alto, int izquierda = 0, int arriba = 0);

// Faults. A move may fail (MoveWindow returns false, nothing changes) or be clamped to a
// minimum size; a window may vanish on the n-th call that touches it.
void mover_falla(Ventana v, bool falla = true);
void mover_limita(Ventana v, int ancho_minimo, int alto_minimo);
// A window kept at most this large, as Chrome keeps its PiP window within 80 % of the work area.
void mover_limita_maximo(Ventana v, int ancho_maximo, int alto_maximo);
// The next move of the window lands with its size scaled by numerador / denominador, as a
// window that the move takes onto a monitor of another scale applies the new DPI to the
// rectangle asked for (Chrome, on WM_DPICHANGED); later moves land as asked.
void mover_cambia_escala(Ventana v, int numerador, int denominador);
// `llamada` counts from this call on: 1 is the very next call touching the window. That call
// finds the window gone (false, empty, or ErrorPlataforma as for a closed window).
void desaparecer_en_llamada(Ventana v, int llamada);
void lista_falla(bool falla = true);  // enumerar_ventanas throws
// A close request that the system refuses (cerrar_ventana returns false, nothing recorded).
void cerrar_falla(Ventana v, bool falla = true);
// tamano_pantalla throws, as with an X server that refuses the connection.
void pantalla_falla(bool falla = true);

// Processes that run without a window, by executable name.
void agregar_proceso(Pid pid, const std::string& ejecutable);
void quitar_proceso(Pid pid);
// A process run with more rights than the program's (an OBS started as administrator).
void proceso_elevado(Pid pid, bool elevado = true);
// terminar_proceso_lanzado reports a refusal and ends nothing.
void terminar_falla(bool falla = true);
// pedir_fin_proceso_lanzado exists and the launched process ends on it (false, at reiniciar():
// there is no such request, as on Windows).
void fin_pedido_atendido(bool atendido = true);
std::vector<Pid> fines_pedidos();  // pedir_fin_proceso_lanzado, in order

// A process's parent, for proceso_padre (a process without one has none).
void padre_proceso(Pid hijo, Pid padre);

// Sound: an in-memory audio server in PulseAudio's model. It starts off (no server); once
// on, it holds one sink, "usuario" (index 0), the default, and no streams or modules.
// module-null-sink's sink_name=X adds the sink X; unloading it moves X's streams to the
// default sink, as PulseAudio rescues them. Any other module is only kept in the list.
void servidor_sonido(bool hay = true);
std::uint32_t agregar_flujo_sonido(std::optional<Pid> pid);  // on the default sink
void quitar_flujo_sonido(std::uint32_t flujo);
// The next calls of the seam's sound functions fail (as a server gone away).
void sonido_falla(bool falla = true);
// The sink a stream plays on now, by name; empty when the stream has gone.
std::string sumidero_de_flujo(std::uint32_t flujo);

// Session.
void locale(std::optional<std::string> codigo);
void datos_aplicacion(std::optional<std::string> carpeta);  // a real folder of the test's
void carpeta_registros(std::optional<std::string> carpeta);  // a real folder; none by default
void ruta_ejecutable(const std::string& ruta);
void agregar_archivo(const std::string& ruta);  // a path that exists for existe_ruta
// What version_programa answers for the executable at `ruta` (nothing: it says none, as at
// reiniciar()).
void version_programa(const std::string& ruta, std::optional<std::string> texto);
// An environment variable (nothing: unset) and a default value under HKEY_LOCAL_MACHINE
// (nothing: absent); none of either at reiniciar().
void variable_entorno(const std::string& nombre, std::optional<std::string> valor);
void valor_registro(const std::string& clave, std::optional<std::string> valor);
void instancia_ocupada(bool ocupada = true);
// The lock cannot be made at all; `fallo` is what the guard reports.
void instancia_sin_cerrojo(const std::string& fallo);
void pantalla_disponible(bool hay);
// A desktop without a compositing manager (hay_compositor false); one at reiniciar().
void compositor(bool hay);
void pitido_falla(bool falla = true);
// Called by terminar_proceso_lanzado before the process and its windows leave the desktop (so
// a test can make it throw), and by cerrar_ventana (so a test can make OBS go away).
void al_terminar(std::function<void(Pid pid)> accion);
void al_cerrar(std::function<void(Ventana)> accion);
// The system asks the program to end (as SIGTERM or WM_ENDSESSION would), from the calling
// thread, through what vigilar_fin_de_sesion was given; false when nothing was.
bool pedir_fin_de_sesion(const std::string& peticion);
// Called by mostrar_informacion while the box would be shown.
void al_mostrar(std::function<void(const Cuadro&)> accion);
// Called by lanzar after recording the launch (not when it fails), so a test can make the
// launched program appear (a window, a process, a port that answers).
void al_lanzar(std::function<void(const Lanzamiento&)> accion);
void lanzar_falla(bool falla = true);  // lanzar throws ErrorPlataforma, records nothing
// reemplazar_archivo_atomico throws ErrorPlataforma and leaves the file alone, as a full disk
// or a locked file would.
void escritura_falla(bool falla = true);

// Ports: host:puerto answers from virtual time `desde` on (relative to the clock's zero);
// a probe of a closed port takes its whole time-out in virtual time.
void puerto_responde(const std::string& host, int puerto,
                     std::chrono::milliseconds desde = std::chrono::milliseconds{0});
void puerto_cerrado(const std::string& host, int puerto);
// Hand port probes to the real network (for tests that run a fake server).
void puertos_reales(bool reales = true);

// Virtual clock.
std::chrono::milliseconds tiempo();  // since the last reiniciar()
void avanzar(std::chrono::milliseconds tiempo);
// dormir() also calls this hook, on the sleeping thread, after advancing the clock.
void al_dormir(std::function<void(std::chrono::milliseconds)> accion);

// Records.
struct Linea {
    bool error;  // standard error
    std::string texto;
};
std::vector<Linea> registro();       // both streams, in order
std::vector<std::string> salida();   // standard output only
std::vector<std::string> errores();  // standard error only
std::vector<Cuadro> cuadros();       // information boxes shown
std::vector<Lanzamiento> lanzamientos();
// The portal's chooser: whether elegir_en_portal answers for the program (a wlroots desktop,
// the default) or leaves the choice to the user's dialog (GNOME), and the windows it was told.
void portal_elige(bool elige);
std::vector<Ventana> elecciones_portal();
std::vector<std::string> documentos_abiertos();
std::vector<std::string> direcciones_abiertas();  // abrir_en_navegador
std::vector<Pid> terminados();                    // terminar_proceso_lanzado
std::vector<Ventana> cierres();                   // cerrar_ventana, in order
// minimizar_ventana, in order; it sets `minimizada` and leaves `rect` as it was (a test
// that wants Win32's parked rectangle sets it with modificar_ventana).
std::vector<Ventana> minimizadas();
std::vector<Ventana> al_frente();  // traer_al_frente, in order
int pitidos();
void limpiar_registro();

}  // namespace simulada

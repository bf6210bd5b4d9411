// Facts about the platform that the units rely on: where OBS lives and how it is named,
// the browsers, the PiP window's class and the capture input. One definition per target
// system, linked with the platform, so the units compile once: plataforma/linux/hechos.cpp,
// and plataforma/windows_comun/hechos.cpp for the Win32 back end and the simulated one (which
// gives the Windows facts on every system). The folder separator is each back end's own
// (plataforma/<name>/hechos.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plataforma/plataforma.h"

namespace hechos {

// One place where OBS Studio may be installed.
struct InstalacionObs {
    std::string ejecutable;       // its presence means OBS is installed there
    std::string carpeta_trabajo;  // the working directory of its launch ("" keeps ours)
    // The folder where that OBS keeps its settings (its own "obs-studio" folder, holding
    // global.ini and plugin_config) when it is not the one under the application-data folder:
    // a portable OBS keeps them inside its installation. Empty otherwise.
    std::string carpeta_ajustes;
    bool lanzable = true;  // false: a 32-bit OBS, which passes the gate but is never launched
    friend bool operator==(const InstalacionObs&, const InstalacionObs&) = default;
};
// The places to look, in the order they are tried, read afresh at every call (the registry,
// the environment, the files of a portable installation). Each 64-bit executable comes with
// the working directory and settings folder of the same installation.
std::vector<InstalacionObs> instalaciones_obs();
// Where OBS's installer puts it when nothing else says where it is: the launched executable
// and its working directory, and every file whose presence means OBS is installed there.
extern const std::vector<std::string> RUTAS_INSTALACION_OBS;
extern const std::string RUTA_OBS;
extern const std::string CARPETA_TRABAJO_OBS;
// What OBS's launch sets over the program's own environment ("NAME=value"), read afresh at each
// call: on a Wayland desktop OBS must run on X11 (through XWayland), for only there does it
// offer its X11 window capture. Nothing on Windows.
std::vector<std::string> entorno_obs();
// OBS's process name, as the running test and attaching use it.
extern const std::string PROCESO_OBS;
// How the forced termination of a process is named in a line, in the system's own words:
// "/F" (taskkill's, whose TerminateProcess it is) on Windows, "SIGKILL" on Linux.
extern const std::string FORMA_FORZADA;
// The running test: whether a process of this name is OBS.
bool es_proceso_obs(const std::string& nombre);
// OBS's configuration folder, under the application-data folder.
extern const std::string CARPETA_OBS;

// The supported browsers. Chrome, Edge, Chromium, Brave, Vivaldi and Opera show a video in
// Chromium's own PiP window; Firefox in its own.
enum class Familia { chromium, firefox };
struct Navegador {
    std::string proceso;  // the lower-cased executable name of its windows' owner
    Familia familia;
};
// One table per platform: every executable that counts as a supported browser.
extern const std::vector<Navegador> NAVEGADORES;
// The family of the browser whose executable this is, or nothing for any other program.
std::optional<Familia> familia_de(const std::string& nombre_proceso);
bool es_navegador(const std::string& nombre_proceso);
// The executables of NAVEGADORES, in the table's order.
extern const std::vector<std::string> PROCESOS_NAVEGADOR;
// Class of Chromium's video PiP window: "Chrome_WidgetWin_1" on Windows, the empty one (no
// WM_CLASS at all) on X11.
extern const std::string CLASE_PIP;

// Whether `d`, a window owned by `proceso` (its lower-cased executable name), is the video PiP
// window of a supported browser, by what only such a window is, on a screen of `pantalla`:
// - X11: a browser's process; for the Chromium family no WM_CLASS and no WM_WINDOW_ROLE (its
//   main windows have both, its pop-ups and bubbles a role), for Firefox the role
//   "PictureInPicture", which its main window ("browser") and dialogs lack; smaller than the
//   screen. Always on top is not asked for: some window managers never set
//   _NET_WM_STATE_ABOVE on it (sway's XWayland), and a user may set it on any window.
// - Windows: a browser's executable and its family's class ("Chrome_WidgetWin_1",
//   "MozillaDialogClass"), always on top, no maximise box (the main windows have one), not a
//   tool window (pop-ups and bubbles are), no owner (Firefox's About box and modal dialogs
//   have one), smaller than the screen.
// A window of this very process, or one that could not be read whole, never is. The title is
// never asked: it is in the browser's language.
bool es_ventana_pip(const plataforma::DescripcionVentana& d, const std::string& proceso,
                    const plataforma::Tamano& pantalla);

// The window-capture input that the preparation creates, and the placeholder value it starts
// with: OBS matches it by one localised title only, until the scanner points it at the
// confirmed PiP window.
extern const std::string TIPO_CAPTURA;
extern const std::string CLAVE_CAPTURA;
extern const std::string VALOR_CAPTURA;
// The value of CLAVE_CAPTURA that points the capture input at that very window, in the form
// OBS itself stores for it: on Windows "<title>:<class>:<exe>", each part encoded as OBS
// encodes it ('#' as "#22", then ':' as "#3A"); on X11 "<XID>\r\n<title>\r\n<instance>", with
// "unknown" for a window without WM_CLASS, as OBS lists it. `ventana` is the handle in decimal
// (HWND, XID); `clase` the class as plataforma::instancia_ventana names it; `ejecutable` the
// owner's executable name.
std::string valor_captura(std::uint64_t ventana, const std::string& titulo,
                          const std::string& clase, const std::string& ejecutable);

// Name of the single-instance lock.
extern const std::string NOMBRE_INSTANCIA;

// Qt's platform plugin that the program's windows need, used when the user has chosen none:
// "xcb" on Linux, where the window functions and OBS's capture speak X11 (Qt 6 would pick
// Wayland in a Wayland session); empty where Qt's own default is right.
extern const std::string PLATAFORMA_QT;

// Whether plataforma::mostrar_informacion shows a box of the system's own (Win32's
// MessageBoxW); X11 has none, so there the program shows Qt's.
extern const bool CAJA_INFORMACION_NATIVA;

// Folder separator of the paths the program builds.
extern const char SEPARADOR;

}  // namespace hechos

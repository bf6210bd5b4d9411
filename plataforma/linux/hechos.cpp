// The Linux facts: Debian's OBS Studio and Chromium under X11 with an EWMH window manager.
//
// One difference from Windows matters to the PiP handling: a minimised X11 window keeps its
// last position and size (Win32 parks it at -32000, -32000), so the rectangle of a minimised
// browser window is the one it had on screen.
#include "plataforma/hechos.h"

#include <unistd.h>

#include <algorithm>

#include "plataforma/plataforma.h"

namespace hechos {

const std::vector<std::string> RUTAS_INSTALACION_OBS = {"/usr/bin/obs", "/usr/local/bin/obs"};

// The first installation that exists when the program starts; the first path when none does,
// so that the launch test finds nothing there.
const std::string RUTA_OBS = [] {
    for (const std::string& ruta : RUTAS_INSTALACION_OBS) {
        if (access(ruta.c_str(), X_OK) == 0) return ruta;
    }
    return RUTAS_INSTALACION_OBS.front();
}();
// OBS finds its data by its own installation prefix; our working folder does not matter.
const std::string CARPETA_TRABAJO_OBS = "";

// Each packaged OBS keeps its settings under the user's configuration folder.
std::vector<InstalacionObs> instalaciones_obs() {
    std::vector<InstalacionObs> r;
    for (const std::string& ruta : RUTAS_INSTALACION_OBS) r.push_back({ruta, "", "", true});
    return r;
}

// Qt 6 would put OBS on Wayland there, where OBS registers no xcomposite_input (its
// obs-linux-capture plugin loads the X11 sources only on an X11 display), whatever the user's
// own QT_QPA_PLATFORM says.
std::vector<std::string> entorno_obs() {
    if (plataforma::sesion_wayland()) return {"QT_QPA_PLATFORM=xcb"};
    return {};
}

const std::string PROCESO_OBS = "obs";
const std::string FORMA_FORZADA = "SIGKILL";

// Compared exactly: "obs" is a part of many other names (obsidian, jobs, ...).
bool es_proceso_obs(const std::string& nombre) { return nombre == PROCESO_OBS; }

const std::string CARPETA_OBS = "obs-studio";

// Google Chrome runs /opt/google/chrome/chrome, Debian's Chromium /usr/lib/chromium/chromium,
// Ubuntu's older packages chromium-browser, Edge /opt/microsoft/msedge/msedge, Brave
// /opt/brave.com/brave/brave, Vivaldi /opt/vivaldi/vivaldi-bin, Opera .../opera/opera;
// Firefox runs firefox (Mozilla's own builds firefox-bin), Debian's ESR firefox-esr.
const std::vector<Navegador> NAVEGADORES = {
    {"chrome", Familia::chromium},
    {"chromium", Familia::chromium},
    {"chromium-browser", Familia::chromium},
    {"msedge", Familia::chromium},
    {"brave", Familia::chromium},
    {"vivaldi-bin", Familia::chromium},
    {"opera", Familia::chromium},
    {"firefox", Familia::firefox},
    {"firefox-esr", Familia::firefox},
    {"firefox-bin", Familia::firefox},
};
const std::vector<std::string> PROCESOS_NAVEGADOR = [] {
    std::vector<std::string> r;
    for (const Navegador& n : NAVEGADORES) r.push_back(n.proceso);
    return r;
}();

std::optional<Familia> familia_de(const std::string& nombre_proceso) {
    for (const Navegador& n : NAVEGADORES) {
        if (n.proceso == nombre_proceso) return n.familia;
    }
    return std::nullopt;
}

bool es_navegador(const std::string& nombre_proceso) {
    return familia_de(nombre_proceso).has_value();
}

// Chromium's video PiP window carries no WM_CLASS at all (seen with Debian's Chromium under
// Xvfb and openbox).
const std::string CLASE_PIP = "";

namespace {
// Firefox names its windows' roles after their window types ("Toolkit:PictureInPicture" gives
// WM_CLASS's instance "Toolkit" and the role "PictureInPicture"), in every language.
const std::string ROL_PIP_FIREFOX = "PictureInPicture";
}  // namespace

// Chromium's X11 windows (ui/ozone/platform/x11/x11_window.cc) get WM_CLASS only when their
// widget names one, as its browser windows do, and WM_WINDOW_ROLE only when it names one or is
// a pop-up ("pop-up") or bubble ("bubble"); its PiP window has neither. Firefox's PiP window
// has the role "PictureInPicture". Seen under openbox; both are below the screen's size.
bool es_ventana_pip(const plataforma::DescripcionVentana& d, const std::string& proceso,
                    const plataforma::Tamano& pantalla) {
    if (d.propia || !d.clase || !d.instancia || !d.rectangulo) return false;
    const std::optional<Familia> familia = familia_de(proceso);
    if (!familia) return false;
    const bool por_sus_propiedades = *familia == Familia::chromium
                                         ? d.clase->empty() && d.instancia->empty() && !d.rol
                                         : d.rol == ROL_PIP_FIREFOX;
    return por_sus_propiedades && d.rectangulo->ancho() < pantalla.ancho &&
           d.rectangulo->alto() < pantalla.alto;
}

const std::string TIPO_CAPTURA = "xcomposite_input";
const std::string CLAVE_CAPTURA = "capture_window";
// "<XID>\r\n<name>\r\n<class>": OBS matches by name and class when the XID is not there, and
// lists a classless window's class as "unknown".
const std::string VALOR_CAPTURA = "0\r\nPicture in picture\r\nunknown";

// OBS tries the XID first and falls back on the title and class only when no window has that
// XID, so the window confirmed is found whatever its title says. The class OBS lists
// (plugins/linux-capture, xcomp_window_class) is WM_CLASS's first string, the instance name:
// "chromium (<profile>)" for Chromium's page, "Toolkit" for Firefox's PiP window, and
// "unknown" for Chromium's PiP window, which has no WM_CLASS. The executable is no part of the
// X11 form.
std::string valor_captura(std::uint64_t ventana, const std::string& titulo,
                          const std::string& clase, const std::string& /*ejecutable*/) {
    return std::to_string(ventana) + "\r\n" + titulo + "\r\n" + (clase.empty() ? "unknown" : clase);
}

const std::string NOMBRE_INSTANCIA = "TamborelPanelSingleton";

// The window functions and OBS's capture speak X11; Qt 6 would choose Wayland in a Wayland
// session.
const std::string PLATAFORMA_QT = "xcb";

const bool CAJA_INFORMACION_NATIVA = false;

const char SEPARADOR = '/';

}  // namespace hechos

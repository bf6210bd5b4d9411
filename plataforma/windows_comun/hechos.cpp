// Windows: OBS Studio where its installer or the user put it, the supported browsers. Linked
// with the Win32 back end and with the simulated platform on every system, so that unit tests
// see the program as it runs on its primary target. The folder separator is each back end's own
// (plataforma/win32/hechos.cpp, plataforma/simulada/hechos.cpp).
#include "plataforma/hechos.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "plataforma/plataforma.h"

namespace hechos {

namespace {
const std::string PROGRAM_FILES = "C:\\Program Files";
}  // namespace

const std::vector<std::string> RUTAS_INSTALACION_OBS = {
    PROGRAM_FILES + "\\obs-studio\\bin\\64bit\\obs64.exe",
    "C:\\Program Files (x86)\\obs-studio\\bin\\32bit\\obs32.exe",
};
const std::string RUTA_OBS = RUTAS_INSTALACION_OBS.front();
const std::string CARPETA_TRABAJO_OBS = PROGRAM_FILES + "\\obs-studio\\data\\obs-studio";
std::vector<std::string> entorno_obs() { return {}; }

const std::string PROCESO_OBS = "obs64.exe";
const std::string FORMA_FORZADA = "/F";
const std::string CARPETA_OBS = "obs-studio";

const std::vector<Navegador> NAVEGADORES = {
    {"chrome.exe", Familia::chromium}, {"msedge.exe", Familia::chromium},
    {"brave.exe", Familia::chromium},  {"vivaldi.exe", Familia::chromium},
    {"opera.exe", Familia::chromium},  {"firefox.exe", Familia::firefox},
};
const std::vector<std::string> PROCESOS_NAVEGADOR = [] {
    std::vector<std::string> r;
    for (const Navegador& n : NAVEGADORES) r.push_back(n.proceso);
    return r;
}();
// Every window of Chromium's views, its PiP window among them, is of this class
// (ui/views/win/hwnd_message_handler); Firefox gives its dialogs, the PiP window among them, a
// class of their own (widget/windows/nsWindow: "MozillaDialogClass"), its main windows
// "MozillaWindowClass".
const std::string CLASE_PIP = "Chrome_WidgetWin_1";
const std::string CLASE_PIP_FIREFOX = "MozillaDialogClass";

const std::string TIPO_CAPTURA = "window_capture";
const std::string CLAVE_CAPTURA = "window";
// "<title>:<class>:<exe>", the form the window-capture input matches windows by (each part
// encoded as OBS encodes it); the label OBS shows in its list, "[chrome.exe]: Imagen en
// imagen", matches no window.
const std::string VALOR_CAPTURA = "Imagen en imagen:Chrome_WidgetWin_1:chrome.exe";

const std::string NOMBRE_INSTANCIA = "Global\\TamborelPanelSingleton";

const std::string PLATAFORMA_QT;  // Qt's own default, "windows"

const bool CAJA_INFORMACION_NATIVA = true;  // MessageBoxW

namespace {

// One part of the "<title>:<class>:<exe>" value as OBS writes it: '#' becomes "#22", then ':'
// becomes "#3A". Done in one walk it is the same, for "#22" holds no ':'; without it a title
// with a ':' would split into more than three parts, and OBS would match no window at all.
std::string codificar_parte(const std::string& parte) {
    std::string r;
    r.reserve(parte.size());
    for (const char c : parte) {
        if (c == '#') {
            r += "#22";
        } else if (c == ':') {
            r += "#3A";
        } else {
            r += c;
        }
    }
    return r;
}

std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

}  // namespace

namespace {

// Any of these beside OBS's bin folder makes it portable (OBS's own test, every version from
// 28 on): it then keeps its settings in config\obs-studio inside its installation.
const char* const MARCAS_PORTATIL[] = {"portable_mode", "obs_portable_mode", "portable_mode.txt",
                                       "obs_portable_mode.txt"};

InstalacionObs de_64_bits(const std::string& raiz) {
    InstalacionObs i;
    i.ejecutable = raiz + "\\bin\\64bit\\obs64.exe";
    // Two levels below the root, as bin\64bit (its shortcut's) is: OBS finds its data, its
    // plugins and a portable installation's settings at "..\.." from its working directory.
    i.carpeta_trabajo = raiz + "\\data\\obs-studio";
    for (const char* marca : MARCAS_PORTATIL) {
        if (plataforma::existe_ruta(raiz + "\\" + marca)) {
            i.carpeta_ajustes = raiz + "\\config\\obs-studio";
            break;
        }
    }
    return i;
}

std::string sin_barra_final(std::string ruta) {
    while (ruta.size() > 3 && (ruta.back() == '\\' || ruta.back() == '/')) ruta.pop_back();
    return ruta;
}

}  // namespace

// OBS's installer writes its folder to HKLM\SOFTWARE\OBS Studio (its InstallDirRegKey, which
// plugin installers read too), in the 64-bit view and the 32-bit one; so does any installation
// that registers itself the same way. Then the Program Files folders of a 64-bit system as the
// environment names them, and OBS's default folder when the environment names none.
std::vector<InstalacionObs> instalaciones_obs() {
    std::vector<std::string> raices;
    auto agregar = [&](const std::optional<std::string>& carpeta, const std::string& dentro) {
        if (!carpeta) return;
        const std::string raiz = sin_barra_final(*carpeta) + dentro;
        for (const std::string& r : raices) {
            if (minusculas(r) == minusculas(raiz)) return;
        }
        raices.push_back(raiz);
    };
    agregar(plataforma::valor_registro_maquina("SOFTWARE\\OBS Studio"), "");
    const auto w6432 = plataforma::variable_entorno("ProgramW6432");
    const auto program_files = plataforma::variable_entorno("ProgramFiles");
    agregar(w6432, "\\obs-studio");
    agregar(program_files, "\\obs-studio");
    if (!w6432 && !program_files) agregar(PROGRAM_FILES, "\\obs-studio");
    std::vector<InstalacionObs> r;
    for (const std::string& raiz : raices) r.push_back(de_64_bits(raiz));
    const auto x86 = plataforma::variable_entorno("ProgramFiles(x86)");
    r.push_back({x86 ? sin_barra_final(*x86) + "\\obs-studio\\bin\\32bit\\obs32.exe"
                     : RUTAS_INSTALACION_OBS.back(),
                 "", "", false});
    return r;
}

bool es_proceso_obs(const std::string& nombre) {
    return minusculas(nombre).find(PROCESO_OBS) != std::string::npos;
}

// The handle is no part of the Windows form: OBS matches by class, title and executable, and for
// Chrome's generic class by the exact title.
std::string valor_captura(std::uint64_t /*ventana*/, const std::string& titulo,
                          const std::string& clase, const std::string& ejecutable) {
    return codificar_parte(titulo) + ":" + codificar_parte(clase) + ":" +
           codificar_parte(ejecutable);
}

std::optional<Familia> familia_de(const std::string& nombre_proceso) {
    const std::string nombre = minusculas(nombre_proceso);
    for (const Navegador& n : NAVEGADORES) {
        if (n.proceso == nombre) return n.familia;
    }
    return std::nullopt;
}

bool es_navegador(const std::string& nombre_proceso) {
    return familia_de(nombre_proceso).has_value();
}

// Chromium (ui/views/widget/widget_hwnd_utils.cc) makes its PiP window a TYPE_WINDOW widget of
// the floating z-order: WS_EX_TOPMOST, a caption but neither a minimise nor a maximise box, no
// WS_EX_TOOLWINDOW (which its pop-ups, menus and bubbles have), no owner; its main windows have
// a maximise box. Firefox opens its PiP window "alwaysontop" as a dialog without "dependent"
// (toolkit/components/pictureinpicture): WS_EX_TOPMOST, no owner, and, being a dialog, no
// maximise box (xpfe/appshell gives that box only to resizable windows that are not dialogs);
// its About box shares the class but is opened "dependent" (an owner) and not on top.
bool es_ventana_pip(const plataforma::DescripcionVentana& d, const std::string& proceso,
                    const plataforma::Tamano& pantalla) {
    if (d.propia || !d.clase || !d.rectangulo) return false;
    const std::optional<Familia> familia = familia_de(proceso);
    if (!familia) return false;
    const std::string& clase = *familia == Familia::chromium ? CLASE_PIP : CLASE_PIP_FIREFOX;
    return *d.clase == clase && d.encima && !d.maximizable && !d.herramienta && !d.con_dueno &&
           d.rectangulo->ancho() < pantalla.ancho && d.rectangulo->alto() < pantalla.alto;
}

}  // namespace hechos

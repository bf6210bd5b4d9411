// The screen-cast portal on Linux. OBS's PipeWire capture asks xdg-desktop-portal for a
// screen cast, and on a wlroots compositor xdg-desktop-portal-wlr answers it by running its
// chooser command (xdg-desktop-portal-wlr(5): chooser_type=simple, whose command prints
// "Window: <ext-foreign-toplevel-list identifier>"). The program cannot change the running
// portal's choice without a configuration of its own, so it runs the portal (replacing the
// session's, -r) on a copy of the user's configuration whose chooser is the program's: a script
// that answers with the window the program named, once, and otherwise runs the user's own
// chooser, so that another program's screen cast is still the user's to pick. The user's file is
// never written.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plataforma/linux/escritorio_sway.h"
#include "plataforma/plataforma.h"

namespace plataforma {

namespace {

const std::string PORTAL_WLR = "/usr/libexec/xdg-desktop-portal-wlr";
// xdg-desktop-portal-wlr's own default chooser when a configuration names none: slurp, which
// lets the user click an output.
const std::string ELECCION_POR_DEFECTO = "slurp -f 'Monitor: %o' -or";
// How long the replacement portal may take to own its bus name. It runs on a busy machine's
// session too; one that has not come by then leaves the choice to whichever portal answers.
constexpr auto ESPERA_PORTAL = std::chrono::seconds(10);
constexpr auto PASO_PORTAL = std::chrono::milliseconds(50);

// A text as one shell word.
std::string entre_comillas(const std::string& t) {
    std::string r = "'";
    for (char c : t) {
        if (c == '\'') {
            r += "'\\''";
        } else {
            r += c;
        }
    }
    return r + "'";
}

std::optional<std::string> leer_archivo(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    if (!f) return std::nullopt;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The user's configuration, in the order xdg-desktop-portal-wlr looks for it.
std::optional<std::string> configuracion_del_usuario() {
    std::vector<std::string> escritorios;
    if (auto actual = variable_entorno("XDG_CURRENT_DESKTOP")) {
        std::stringstream s(*actual);
        for (std::string e; std::getline(s, e, ':');) {
            if (!e.empty()) escritorios.push_back(e);
        }
    }
    std::vector<std::string> carpetas;
    if (auto datos = carpeta_datos_aplicacion()) carpetas.push_back(*datos);
    carpetas.push_back("/etc/xdg");
    for (const std::string& c : carpetas) {
        for (const std::string& e : escritorios) {
            if (auto t = leer_archivo(c + "/xdg-desktop-portal-wlr/" + e)) return t;
        }
        if (auto t = leer_archivo(c + "/xdg-desktop-portal-wlr/config")) return t;
    }
    return std::nullopt;
}

std::string recortado(const std::string& t) {
    const auto a = t.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return t.substr(a, t.find_last_not_of(" \t\r") - a + 1);
}

struct Configuracion {
    std::string sin_elector;  // the user's file without its chooser lines
    std::string elector;      // the user's own chooser command, for another program's request
};

// Splits the user's file: its [screencast] chooser settings come out (the program's take their
// place); every other line stays as the user wrote it.
Configuracion separar(const std::string& texto) {
    Configuracion r;
    std::string seccion;
    std::string tipo = "default";
    std::string orden;
    std::stringstream s(texto);
    for (std::string linea; std::getline(s, linea);) {
        const std::string l = recortado(linea);
        if (!l.empty() && l.front() == '[') seccion = l;
        const auto igual = l.find('=');
        if (seccion == "[screencast]" && igual != std::string::npos) {
            const std::string clave = recortado(l.substr(0, igual));
            const std::string valor = recortado(l.substr(igual + 1));
            if (clave == "chooser_type") {
                tipo = valor;
                continue;
            }
            if (clave == "chooser_cmd") {
                orden = valor;
                continue;
            }
        }
        r.sin_elector += linea + "\n";
    }
    // A dmenu chooser wants the list on its input, which only the portal gives: the default
    // one then, as the portal itself falls back on.
    r.elector = tipo == "simple" && !orden.empty() ? orden : ELECCION_POR_DEFECTO;
    return r;
}

// The whole configuration, [screencast] made sure of.
std::string configuracion_propia(const Configuracion& usuario, const std::string& elector) {
    const std::string ajustes =
        "chooser_type=simple\nchooser_cmd=/bin/sh " + entre_comillas(elector) + "\n";
    std::string texto = usuario.sin_elector;
    const auto seccion = texto.find("[screencast]");
    if (seccion == std::string::npos) return texto + "[screencast]\n" + ajustes;
    const auto fin_linea = texto.find('\n', seccion);
    texto.insert(fin_linea == std::string::npos ? texto.size() : fin_linea + 1, ajustes);
    return texto;
}

// The script reads the choice and removes it in one step (mv), so a choice answers one
// request only: a later screen cast, ours or another program's, never gets an old window.
std::string guion_elector(const std::string& eleccion, const std::string& del_usuario) {
    return "#!/bin/sh\n"
           "# Written by Tamborel for its own xdg-desktop-portal-wlr; the user's own chooser runs\n"
           "# whenever Tamborel has named no window.\n"
           "f=" +
           entre_comillas(eleccion) +
           "\n"
           "if mv -f \"$f\" \"$f.leida\" 2>/dev/null; then\n"
           "    cat \"$f.leida\"\n"
           "    rm -f \"$f.leida\"\n"
           "    exit 0\n"
           "fi\n"
           "exec /bin/sh -c " +
           entre_comillas(del_usuario) + "\n";
}

// Who owns the portal's bus name now, as the bus says; nothing when nobody does or the bus
// cannot be asked.
std::optional<Pid> dueno_del_portal() {
    FILE* p = popen(
        "dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus "
        "/org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID "
        "string:org.freedesktop.impl.portal.desktop.wlr 2>/dev/null",
        "r");
    if (!p) return std::nullopt;
    char linea[256] = {};
    const bool leida = std::fgets(linea, sizeof(linea), p) != nullptr;
    pclose(p);
    if (!leida) return std::nullopt;
    // "   uint32 1234"
    const std::string t(linea);
    const auto n = t.find_last_of(' ');
    if (n == std::string::npos) return std::nullopt;
    const long long pid = std::atoll(t.c_str() + n + 1);
    if (pid <= 0) return std::nullopt;
    return static_cast<Pid>(pid);
}

// The portal the program started, while it still owns the bus name.
std::optional<Pid>& portal_propio() {
    static std::optional<Pid> pid;
    return pid;
}

bool poner_portal_propio(const std::string& configuracion) {
    if (portal_propio() && dueno_del_portal() == portal_propio()) return true;
    if (access(PORTAL_WLR.c_str(), X_OK) != 0) return false;
    const Pid pid = lanzar(PORTAL_WLR, {"-r", "-c", configuracion}, "");
    const auto limite = ahora() + ESPERA_PORTAL;
    while (ahora() < limite) {
        if (dueno_del_portal() == pid) {
            portal_propio() = pid;
            return true;
        }
        dormir(PASO_PORTAL);
    }
    escribir_linea(" El portal de capturas propio no respondió; la ventana se elige a mano.");
    return false;
}

}  // namespace

bool captura_por_portal(Ventana v) { return por_sway::es_de_sway(v) && por_sway::es_ventana(v); }

bool elegir_en_portal(Ventana v) {
    try {
        if (!captura_por_portal(v) || !por_sway::disponible()) return false;
        const auto identificador = por_sway::identificador_ventana(v);
        const auto tiempo_real = variable_entorno("XDG_RUNTIME_DIR");
        // The chooser prints it as one line: an identifier that is not one names nothing.
        if (!identificador || identificador->empty() || !tiempo_real ||
            identificador->find_first_of("\r\n") != std::string::npos) {
            return false;
        }
        const std::string carpeta = *tiempo_real + "/tamborel-portal";
        if (!crear_carpetas(carpeta) || chmod(carpeta.c_str(), 0700) != 0) return false;
        const std::string eleccion = carpeta + "/eleccion";
        const std::string guion = carpeta + "/elegir.sh";
        const std::string configuracion = carpeta + "/config";
        const Configuracion usuario = separar(configuracion_del_usuario().value_or(""));
        reemplazar_archivo_atomico(guion, guion_elector(eleccion, usuario.elector));
        reemplazar_archivo_atomico(configuracion, configuracion_propia(usuario, guion));
        reemplazar_archivo_atomico(eleccion, "Window: " + *identificador + "\n");
        return poner_portal_propio(configuracion);
    } catch (const ErrorPlataforma&) {
        return false;
    }
}

}  // namespace plataforma

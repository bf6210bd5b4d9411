// The simulated desktop behind the seam's window, process and user functions.
#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "plataforma/descripcion_por_llamadas.h"
#include "plataforma/plataforma.h"
#include "plataforma/simulada/estado.h"

namespace plataforma {

using simulada::DatosVentana;
using simulada::interno::estado;
using Cerrojo = std::lock_guard<std::mutex>;

namespace {

ErrorPlataforma ventana_ida(Ventana v) {
    return ErrorPlataforma("la ventana " + std::to_string(v) + " no existe");
}

// Runs `leer` on the window's entry under the lock, counting the call as touching it.
template <typename F>
auto con_ventana(Ventana v, F leer) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return leer(simulada::interno::tocar(e, v));
}

std::string en_minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

}  // namespace

std::vector<Ventana> enumerar_ventanas() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (e.lista_falla) throw ErrorPlataforma("no se pudo obtener la lista de ventanas");
    std::vector<Ventana> r;
    for (const DatosVentana& d : e.ventanas) r.push_back(d.hwnd);
    return r;
}

bool es_ventana(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d != nullptr; });
}

bool es_visible(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->visible; });
}

bool esta_minimizada(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->minimizada; });
}

bool tiene_dueno(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->con_dueno; });
}

std::string titulo_ventana(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d ? d->titulo : std::string(); });
}

bool siempre_encima(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->encima; });
}

bool con_maximizar(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->maximizable; });
}

bool de_herramienta(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->herramienta; });
}

std::optional<std::string> rol_ventana(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d ? d->rol : std::nullopt; });
}

std::string clase_ventana(Ventana v) {
    return con_ventana(v, [v](DatosVentana* d) {
        if (!d) throw ventana_ida(v);
        return d->clase;
    });
}

std::string instancia_ventana(Ventana v) { return clase_ventana(v); }

Rectangulo rectangulo_ventana(Ventana v) {
    return con_ventana(v, [v](DatosVentana* d) {
        if (!d) throw ventana_ida(v);
        return d->rect;
    });
}

Pid pid_de_ventana(Ventana v) {
    return con_ventana(v, [v](DatosVentana* d) {
        if (!d) throw ventana_ida(v);
        return d->pid;
    });
}

// Question by question, as Win32 does: each one counts as a call touching the window, so a
// window chosen to vanish may vanish half-way through its description.
std::vector<DescripcionVentana> describir_ventanas(const std::vector<Ventana>& ventanas) {
    return por_llamadas::describir(ventanas);
}

// The period passes on the virtual clock (and through dormir's hook); nothing tells of a change.
bool esperar_cambio_ventanas(Ventana, std::chrono::milliseconds periodo, std::stop_token parada) {
    if (!parada.stop_requested()) dormir(periodo);
    return false;
}

bool mover_ventana(Ventana v, int x, int y, int w, int h) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    DatosVentana* d = simulada::interno::tocar(e, v);
    if (!d || e.mover_fallan.count(v)) return false;
    if (auto it = e.escalas.find(v); it != e.escalas.end()) {
        w = w * it->second.numerador / it->second.denominador;
        h = h * it->second.numerador / it->second.denominador;
        e.escalas.erase(it);
    }
    if (auto it = e.limites.find(v); it != e.limites.end()) {
        const simulada::interno::Limite& l = it->second;
        if (l.ancho_maximo > 0) w = std::min(w, l.ancho_maximo);
        if (l.alto_maximo > 0) h = std::min(h, l.alto_maximo);
        w = std::max(w, l.ancho_minimo);
        h = std::max(h, l.alto_minimo);
    }
    d->rect = {x, y, x + w, y + h};
    return true;
}

bool cerrar_ventana(Ventana v) {
    std::function<void(Ventana)> gancho;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (!simulada::interno::tocar(e, v) || e.cerrar_fallan.count(v)) return false;
        e.cierres.push_back(v);
        gancho = e.al_cerrar;
    }
    if (gancho) gancho(v);
    return true;
}

bool minimizar_ventana(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    DatosVentana* d = simulada::interno::tocar(e, v);
    if (!d) return false;
    d->minimizada = true;
    e.minimizadas.push_back(v);
    return true;
}

bool con_minimizar(Ventana v) {
    return con_ventana(v, [](DatosVentana* d) { return d && d->minimizable; });
}

bool traer_al_frente(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (!simulada::interno::tocar(e, v)) return false;
    e.al_frente.push_back(v);
    return true;
}

bool mostrar_ventana(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    DatosVentana* d = simulada::interno::tocar(e, v);
    if (!d) return false;
    d->minimizada = false;
    e.al_frente.push_back(v);
    return true;
}

std::string nombre_ejecutable(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const std::string* nombre = nullptr;
    for (const auto& [p, ejecutable] : e.procesos) {
        if (p == pid) nombre = &ejecutable;
    }
    for (const DatosVentana& d : e.ventanas) {
        if (!nombre && d.pid == pid) nombre = &d.ejecutable;
    }
    if (!nombre || nombre->empty()) {
        throw ErrorPlataforma("no se pudo abrir el proceso " + std::to_string(pid));
    }
    return en_minusculas(*nombre);
}

std::optional<std::string> version_programa(const std::string& programa) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    auto v = e.versiones.find(programa);
    if (v == e.versiones.end()) return std::nullopt;
    return v->second;
}

Pid proceso_propio() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.propio;
}

std::vector<std::string> procesos() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    std::vector<std::string> r;
    std::vector<Pid> vistos;
    for (const auto& [p, ejecutable] : e.procesos) {
        r.push_back(ejecutable);
        vistos.push_back(p);
    }
    // A window's owner is a running process too.
    for (const DatosVentana& d : e.ventanas) {
        if (std::find(vistos.begin(), vistos.end(), d.pid) != vistos.end()) continue;
        vistos.push_back(d.pid);
        r.push_back(d.ejecutable);
    }
    return r;
}

Pid lanzar(const std::string& programa, const std::vector<std::string>& argumentos,
           const std::string& carpeta_trabajo, const std::vector<std::string>& entorno) {
    simulada::Lanzamiento l{programa, argumentos, carpeta_trabajo, entorno};
    std::function<void(const simulada::Lanzamiento&)> gancho;
    Pid pid = 0;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (e.lanzar_falla) throw ErrorPlataforma("no se pudo iniciar " + programa);
        e.lanzamientos.push_back(l);
        pid = e.siguiente_pid++;
        e.lanzados.insert(pid);
        gancho = e.al_lanzar;
    }
    if (gancho) gancho(l);
    return pid;
}

namespace {

// A process runs while the desktop holds it, as a process or as a window's owner.
bool en_marcha(simulada::interno::Estado& e, Pid pid) {
    return std::any_of(e.procesos.begin(), e.procesos.end(),
                       [pid](const auto& p) { return p.first == pid; }) ||
           std::any_of(e.ventanas.begin(), e.ventanas.end(),
                       [pid](const DatosVentana& d) { return d.pid == pid; });
}

bool en_marcha(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return en_marcha(e, pid);
}

}  // namespace

// The whole limit passes on the virtual clock (and through dormir's hook, where a test may
// end the process) unless the process has ended already.
bool esperar_fin_proceso(Pid pid, std::chrono::milliseconds limite) {
    if (!en_marcha(pid)) return true;
    if (limite.count() <= 0) return false;
    dormir(limite);
    return !en_marcha(pid);
}

bool pedir_fin_proceso_lanzado(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (!e.fin_pedido_atendido || e.lanzados.count(pid) == 0) return false;
    e.fines_pedidos.push_back(pid);
    std::erase_if(e.procesos, [pid](const auto& p) { return p.first == pid; });
    std::erase_if(e.ventanas, [pid](const DatosVentana& d) { return d.pid == pid; });
    return true;
}

// Ends the launched process: it and its windows leave the desktop, after the hook (which may
// throw, as a system that cannot terminate anything).
bool terminar_proceso_lanzado(Pid pid) {
    std::function<void(Pid)> gancho;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        if (e.lanzados.count(pid) == 0) return false;
        e.terminados.push_back(pid);
        if (e.terminar_falla) return false;
        gancho = e.al_terminar;
    }
    if (gancho) gancho(pid);
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    std::erase_if(e.procesos, [pid](const auto& p) { return p.first == pid; });
    std::erase_if(e.ventanas, [pid](const DatosVentana& d) { return d.pid == pid; });
    return true;
}

bool proceso_elevado(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.elevados.count(pid) > 0;
}

void abrir_en_navegador(const std::string& direccion) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.direcciones.push_back(direccion);
}

ResultadoInstancia adquirir_instancia_unica(const std::string&) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.instancia;
}

void pitido() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (e.pitido_falla) throw ErrorPlataforma("MessageBeep falló");
    ++e.pitidos;
}

void mostrar_informacion(const std::string& titulo, const std::string& texto) {
    simulada::Cuadro cuadro{titulo, texto};
    std::function<void(const simulada::Cuadro&)> gancho;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        e.cuadros.push_back(cuadro);
        gancho = e.al_mostrar;
    }
    if (gancho) gancho(cuadro);
}

bool captura_por_portal(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const DatosVentana* d = simulada::interno::buscar(e, v);
    return d && d->por_portal;
}

bool elegir_en_portal(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const DatosVentana* d = simulada::interno::buscar(e, v);
    if (!d || !d->por_portal || !e.portal_elige) return false;
    e.elecciones_portal.push_back(v);
    return true;
}

bool abrir_documento(const std::string& ruta) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.documentos.push_back(ruta);
    return true;
}

void vigilar_fin_de_sesion(std::function<void(const std::string& peticion)> aviso) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.fin_de_sesion = std::move(aviso);
}

bool hay_compositor() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.compositor;
}

bool hay_pantalla() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.pantalla_disponible;
}

}  // namespace plataforma

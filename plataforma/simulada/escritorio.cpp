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
    if (auto it = e.proporciones.find(v); it != e.proporciones.end()) {
        const long long w0 = it->second.numerador, h0 = it->second.denominador;
        h = static_cast<int>((2LL * w * h0 + w0) / (2 * w0));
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

bool elevar_ventana(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (!simulada::interno::tocar(e, v)) return false;
    e.elevadas.push_back(v);
    // The list is in stacking order, topmost first.
    const auto i = std::find_if(e.ventanas.begin(), e.ventanas.end(),
                                [v](const DatosVentana& d) { return d.hwnd == v; });
    std::rotate(e.ventanas.begin(), i, i + 1);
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
        gancho = e.al_lanzar;
    }
    if (gancho) gancho(l);
    return pid;
}

bool terminar_por_nombre(const std::string& nombre) {
    std::function<void(const std::string&)> gancho;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        e.terminados.push_back(nombre);
        if (e.terminar_falla) return false;
        gancho = e.al_terminar;
    }
    if (gancho) gancho(nombre);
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

bool abrir_documento(const std::string& ruta) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.documentos.push_back(ruta);
    return true;
}

bool hay_pantalla() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.pantalla_disponible;
}

}  // namespace plataforma

// The simulated desktop's test API: building the desktop, faults, hooks and the records.
#include "plataforma/simulada/simulada.h"

#include <algorithm>

#include "plataforma/simulada/estado.h"

namespace simulada {

namespace interno {

Estado& estado() {
    // Never destroyed: a scan thread that is never joined may still use it at exit.
    static Estado* e = new Estado;
    return *e;
}

DatosVentana* buscar(Estado& e, Ventana v) {
    auto it = std::find_if(e.ventanas.begin(), e.ventanas.end(),
                           [v](const DatosVentana& d) { return d.hwnd == v; });
    return it == e.ventanas.end() ? nullptr : &*it;
}

void eliminar(Estado& e, Ventana v) {
    std::erase_if(e.ventanas, [v](const DatosVentana& d) { return d.hwnd == v; });
    e.desapariciones.erase(v);
}

DatosVentana* tocar(Estado& e, Ventana v) {
    auto it = e.desapariciones.find(v);
    if (it != e.desapariciones.end() && --it->second <= 0) {
        eliminar(e, v);
    }
    return buscar(e, v);
}

}  // namespace interno

using interno::estado;
using Cerrojo = std::lock_guard<std::mutex>;

namespace {

// What the program did, as tests read it back.
void vaciar_registros(interno::Estado& e) {
    e.registro.clear();
    e.cuadros.clear();
    e.lanzamientos.clear();
    e.documentos.clear();
    e.direcciones.clear();
    e.terminados.clear();
    e.cierres.clear();
    e.minimizadas.clear();
    e.al_frente.clear();
    e.pitidos = 0;
}

}  // namespace

void reiniciar() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    static_cast<interno::Datos&>(e) = interno::Datos{};
}

Ventana agregar_ventana(DatosVentana datos) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (datos.hwnd == 0) {
        while (interno::buscar(e, e.siguiente_ventana)) ++e.siguiente_ventana;
        datos.hwnd = e.siguiente_ventana++;
    } else {
        interno::eliminar(e, datos.hwnd);
    }
    e.ventanas.push_back(datos);
    return datos.hwnd;
}

void quitar_ventana(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    interno::eliminar(e, v);
}

DatosVentana ventana(Ventana v) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    const DatosVentana* d = interno::buscar(e, v);
    return d ? *d : DatosVentana{};
}

void modificar_ventana(Ventana v, const std::function<void(DatosVentana&)>& cambio) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (DatosVentana* d = interno::buscar(e, v)) {
        cambio(*d);
        d->hwnd = v;
    }
}

void pantalla(int ancho, int alto, int izquierda, int arriba) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.pantalla = {izquierda, arriba, izquierda + ancho, arriba + alto};
}

namespace {

// Puts `clave` into one of the state's sets, or takes it out, under the lock.
template <typename T>
void marcar(std::set<T> interno::Datos::*conjunto, T clave, bool dentro) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (dentro) {
        (e.*conjunto).insert(clave);
    } else {
        (e.*conjunto).erase(clave);
    }
}

}  // namespace

void mover_falla(Ventana v, bool falla) { marcar(&interno::Datos::mover_fallan, v, falla); }

void mover_limita(Ventana v, int ancho_minimo, int alto_minimo) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.limites[v].ancho_minimo = ancho_minimo;
    e.limites[v].alto_minimo = alto_minimo;
}

void mover_limita_maximo(Ventana v, int ancho_maximo, int alto_maximo) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.limites[v].ancho_maximo = ancho_maximo;
    e.limites[v].alto_maximo = alto_maximo;
}

void mover_cambia_escala(Ventana v, int numerador, int denominador) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.escalas[v] = {numerador, denominador};
}

void desaparecer_en_llamada(Ventana v, int llamada) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.desapariciones[v] = llamada;
}

void lista_falla(bool falla) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.lista_falla = falla;
}

void cerrar_falla(Ventana v, bool falla) { marcar(&interno::Datos::cerrar_fallan, v, falla); }

void pantalla_falla(bool falla) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.pantalla_falla = falla;
}

void agregar_proceso(Pid pid, const std::string& ejecutable) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    std::erase_if(e.procesos, [pid](const auto& p) { return p.first == pid; });
    e.procesos.emplace_back(pid, ejecutable);
}

void quitar_proceso(Pid pid) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    std::erase_if(e.procesos, [pid](const auto& p) { return p.first == pid; });
}

namespace {

// Sets one member of the state under the lock.
template <typename T, typename V>
void fijar(T interno::Datos::*miembro, V&& valor) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.*miembro = std::forward<V>(valor);
}

// Copies one record out under the lock.
template <typename T>
T leer(T interno::Datos::*miembro) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    return e.*miembro;
}

}  // namespace

void locale(std::optional<std::string> codigo) { fijar(&interno::Estado::locale, codigo); }
void carpeta_registros(std::optional<std::string> carpeta) {
    fijar(&interno::Estado::carpeta_registros, carpeta);
}
void datos_aplicacion(std::optional<std::string> carpeta) {
    fijar(&interno::Estado::datos_aplicacion, carpeta);
}
void ruta_ejecutable(const std::string& ruta) { fijar(&interno::Estado::ruta_ejecutable, ruta); }
void agregar_archivo(const std::string& ruta) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.archivos.insert(ruta);
}

void version_programa(const std::string& ruta, std::optional<std::string> texto) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (texto) e.versiones[ruta] = *texto;
    else e.versiones.erase(ruta);
}

namespace {

void fijar_en(std::map<std::string, std::string> interno::Estado::*mapa, const std::string& clave,
              std::optional<std::string> valor) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    if (valor) {
        (e.*mapa)[clave] = *valor;
    } else {
        (e.*mapa).erase(clave);
    }
}

}  // namespace

void variable_entorno(const std::string& nombre, std::optional<std::string> valor) {
    fijar_en(&interno::Estado::entorno, nombre, std::move(valor));
}
void valor_registro(const std::string& clave, std::optional<std::string> valor) {
    fijar_en(&interno::Estado::registro_maquina, clave, std::move(valor));
}
void proceso_elevado(Pid pid, bool elevado) { marcar(&interno::Datos::elevados, pid, elevado); }
void terminar_falla(bool falla) { fijar(&interno::Estado::terminar_falla, falla); }
void fin_pedido_atendido(bool atendido) {
    fijar(&interno::Estado::fin_pedido_atendido, atendido);
}
std::vector<Pid> fines_pedidos() { return leer(&interno::Estado::fines_pedidos); }
void instancia_ocupada(bool ocupada) {
    using plataforma::EstadoInstancia;
    fijar(&interno::Estado::instancia,
          plataforma::ResultadoInstancia{
              ocupada ? EstadoInstancia::otra_en_marcha : EstadoInstancia::propia, ""});
}
void instancia_sin_cerrojo(const std::string& fallo) {
    fijar(&interno::Estado::instancia,
          plataforma::ResultadoInstancia{plataforma::EstadoInstancia::sin_cerrojo, fallo});
}
void pantalla_disponible(bool hay) { fijar(&interno::Estado::pantalla_disponible, hay); }
void pitido_falla(bool falla) { fijar(&interno::Estado::pitido_falla, falla); }
void compositor(bool hay) { fijar(&interno::Estado::compositor, hay); }
void lanzar_falla(bool falla) { fijar(&interno::Estado::lanzar_falla, falla); }
void escritura_falla(bool falla) { fijar(&interno::Estado::escritura_falla, falla); }
void al_terminar(std::function<void(Pid)> accion) {
    fijar(&interno::Estado::al_terminar, std::move(accion));
}
void al_cerrar(std::function<void(Ventana)> accion) {
    fijar(&interno::Estado::al_cerrar, std::move(accion));
}
bool pedir_fin_de_sesion(const std::string& peticion) {
    std::function<void(const std::string&)> aviso;
    {
        auto& e = estado();
        Cerrojo c(e.cerrojo);
        aviso = e.fin_de_sesion;
    }
    if (aviso) aviso(peticion);
    return static_cast<bool>(aviso);
}

void al_mostrar(std::function<void(const Cuadro&)> accion) {
    fijar(&interno::Estado::al_mostrar, std::move(accion));
}
void al_lanzar(std::function<void(const Lanzamiento&)> accion) {
    fijar(&interno::Estado::al_lanzar, std::move(accion));
}
void al_dormir(std::function<void(std::chrono::milliseconds)> accion) {
    fijar(&interno::Estado::al_dormir, std::move(accion));
}

void puerto_responde(const std::string& host, int puerto, std::chrono::milliseconds desde) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.puertos[{host, puerto}] = desde;
}

void puerto_cerrado(const std::string& host, int puerto) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.puertos.erase({host, puerto});
}

void puertos_reales(bool reales) { fijar(&interno::Estado::puertos_reales, reales); }

std::chrono::milliseconds tiempo() { return leer(&interno::Estado::reloj); }

void avanzar(std::chrono::milliseconds t) {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    e.reloj += t;
}

std::vector<Linea> registro() { return leer(&interno::Estado::registro); }

std::vector<std::string> salida() {
    std::vector<std::string> r;
    for (const Linea& l : registro()) {
        if (!l.error) r.push_back(l.texto);
    }
    return r;
}

std::vector<std::string> errores() {
    std::vector<std::string> r;
    for (const Linea& l : registro()) {
        if (l.error) r.push_back(l.texto);
    }
    return r;
}

std::vector<Cuadro> cuadros() { return leer(&interno::Estado::cuadros); }
std::vector<Lanzamiento> lanzamientos() { return leer(&interno::Estado::lanzamientos); }
void portal_elige(bool elige) {
    auto& e = interno::estado();
    std::lock_guard<std::mutex> c(e.cerrojo);
    e.portal_elige = elige;
}
std::vector<Ventana> elecciones_portal() { return leer(&interno::Estado::elecciones_portal); }
std::vector<std::string> documentos_abiertos() { return leer(&interno::Estado::documentos); }
std::vector<std::string> direcciones_abiertas() { return leer(&interno::Estado::direcciones); }
std::vector<Pid> terminados() { return leer(&interno::Estado::terminados); }
std::vector<Ventana> cierres() { return leer(&interno::Estado::cierres); }
std::vector<Ventana> minimizadas() { return leer(&interno::Estado::minimizadas); }
std::vector<Ventana> al_frente() { return leer(&interno::Estado::al_frente); }
int pitidos() { return leer(&interno::Estado::pitidos); }

void limpiar_registro() {
    auto& e = estado();
    Cerrojo c(e.cerrojo);
    vaciar_registros(e);
}

}  // namespace simulada

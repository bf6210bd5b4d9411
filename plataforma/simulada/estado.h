// The simulated desktop's state, shared by the files of plataforma/simulada. One mutex guards
// all of it; hooks are copied out under the lock and called without it, so a hook may use the
// platform again (quitar_ventana from al_cerrar, avanzar from al_dormir, ...).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/simulada/simulada.h"

namespace simulada::interno {

struct Limite {
    int ancho_minimo = 0;
    int alto_minimo = 0;
    int ancho_maximo = 0;  // 0: none
    int alto_maximo = 0;
};

// The next move of a window lands scaled by numerador / denominador.
struct SonidoSimulado {
    bool hay = false;
    bool falla = false;
    std::vector<plataforma::SumideroSonido> sumideros{{0, "usuario"}};
    std::string predeterminado = "usuario";
    std::vector<plataforma::FlujoSonido> flujos;
    std::vector<plataforma::ModuloSonido> modulos;
    std::uint32_t siguiente_sumidero = 1;
    std::uint32_t siguiente_flujo = 0;
    std::uint32_t siguiente_modulo = 0;
};

struct Escala {
    int numerador = 1;
    int denominador = 1;
};

// Everything a fresh desktop starts with, each default written once: reiniciar() is
// `Datos{}` assigned under the lock.
struct Datos {
    plataforma::Rectangulo pantalla{0, 0, 1920, 1080};  // the primary screen, origin included
    std::vector<DatosVentana> ventanas;                 // list order, topmost first
    Ventana siguiente_ventana = 1001;
    std::set<Ventana> mover_fallan;
    std::map<Ventana, Limite> limites;
    std::map<Ventana, Escala> escalas;      // consumed by the next move
    std::map<Ventana, int> desapariciones;  // calls left until the window vanishes
    bool lista_falla = false;
    std::set<Ventana> cerrar_fallan;
    bool pantalla_falla = false;

    std::vector<std::pair<Pid, std::string>> procesos;
    std::map<Pid, Pid> padres;
    SonidoSimulado sonido;
    Pid siguiente_pid = 50001;
    std::set<Pid> lanzados;  // what lanzar started: the forced termination reaches only these
    Pid propio = 40000;

    std::optional<std::string> locale = "es_ES";
    std::optional<std::string> datos_aplicacion;
    std::optional<std::string> carpeta_registros;
    std::string archivo_registro;  // registrar_en's file: a real one, written line by line
    std::string ruta_ejecutable = "/opt/tamborel/tamborel";
    std::set<std::string> archivos;
    std::map<std::string, std::string> entorno;
    std::map<std::string, std::string> registro_maquina;  // HKLM key -> default value
    std::set<Pid> elevados;
    bool terminar_falla = false;
    // pedir_fin_proceso_lanzado is honoured (as on Linux, by an OBS that saves and quits on
    // it): the process and its windows leave; without it the request does not exist (Windows).
    bool fin_pedido_atendido = false;
    std::vector<Pid> fines_pedidos;
    plataforma::ResultadoInstancia instancia;
    bool pantalla_disponible = true;
    bool compositor = true;
    bool pitido_falla = false;
    bool lanzar_falla = false;
    bool escritura_falla = false;
    // What version_programa answers for an executable; absent: nothing.
    std::map<std::string, std::string> versiones;

    std::function<void(Pid)> al_terminar;
    std::function<void(Ventana)> al_cerrar;
    std::function<void(const Cuadro&)> al_mostrar;
    std::function<void(const Lanzamiento&)> al_lanzar;
    std::function<void(std::chrono::milliseconds)> al_dormir;
    // What vigilar_fin_de_sesion was given: pedir_fin_de_sesion calls it.
    std::function<void(const std::string&)> fin_de_sesion;

    // host:puerto -> virtual time from which it answers; absent means closed.
    std::map<std::pair<std::string, int>, std::chrono::milliseconds> puertos;
    bool puertos_reales = false;

    std::chrono::milliseconds reloj{0};

    std::vector<Linea> registro;
    std::vector<Cuadro> cuadros;
    std::vector<Lanzamiento> lanzamientos;
    std::vector<std::string> documentos;
    std::vector<std::string> direcciones;
    std::vector<Pid> terminados;
    std::vector<Ventana> cierres;
    std::vector<Ventana> minimizadas;
    std::vector<Ventana> al_frente;
    bool portal_elige = true;
    std::vector<Ventana> elecciones_portal;
    int pitidos = 0;
};

struct Estado : Datos {
    std::mutex cerrojo;
};

Estado& estado();

// The window's entry, or nullptr when it has gone.
DatosVentana* buscar(Estado& e, Ventana v);
// Counts one call that touches `v`; when it is the call chosen by desaparecer_en_llamada the
// window is removed first. Returns the window's entry, or nullptr when it has gone.
DatosVentana* tocar(Estado& e, Ventana v);
void eliminar(Estado& e, Ventana v);

}  // namespace simulada::interno

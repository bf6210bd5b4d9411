// The recording's state machine as one table: every (phase, input) that changes something,
// with the phase it leads to, the actions it asks for and the end of the recording it is;
// every pair not in the table changes nothing. And what each phase shows.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "obs/maquina_grabacion.h"

namespace {

using namespace maquina_grabacion;
using A = Accion;
using E = Entrada;
using F = Fase;

struct Fila {
    Fase fase;
    Entrada entrada;
    Fase despues;
    Acciones acciones;
    std::optional<Final> final = std::nullopt;
};

// clang-format off
const std::vector<Fila> TABLA = {
    // Idle.
    {F::inactiva, E::pulsar, F::iniciando, {A::pedir_inicio, A::quitar_nota}},
    {F::inactiva, E::obs_iniciada, F::grabando, {A::quitar_nota, A::adoptar, A::empezar_reloj}},  // OBS's own button
    {F::inactiva, E::obs_graba, F::grabando, {A::quitar_nota, A::adoptar, A::empezar_reloj}},     // running already
    {F::inactiva, E::obs_pausada, F::pausada,
     {A::quitar_nota, A::adoptar, A::empezar_reloj, A::pausar_reloj, A::nota_pausa}},
    {F::inactiva, E::conexion_vuelta, F::inactiva, {A::pedir_estado}},
    {F::inactiva, E::rechazada, F::inactiva, {A::linea_error}},
    {F::inactiva, E::sin_respuesta, F::inactiva, {A::linea_error, A::nota_sin_respuesta}},
    {F::inactiva, E::sin_conexion, F::inactiva, {A::linea_error, A::nota_sin_respuesta}},
    {F::inactiva, E::cerrar, F::cerrada, {A::cerrar_panel}},
    // A start asked for: a press means nothing until OBS's word.
    {F::iniciando, E::obs_iniciada, F::grabando, {A::empezar_reloj}},
    {F::iniciando, E::obs_graba, F::grabando, {A::empezar_reloj}},
    {F::iniciando, E::obs_detenida, F::inactiva, {}, Final::fallo_inicio},
    {F::iniciando, E::obs_no_graba, F::inactiva, {}, Final::fallo_inicio},
    {F::iniciando, E::motivo_en_registro, F::inactiva, {}, Final::fallo_inicio},
    {F::iniciando, E::rechazada, F::inactiva, {A::linea_error, A::pedir_estado}},
    {F::iniciando, E::sin_respuesta, F::iniciando, {A::linea_error, A::nota_sin_respuesta}},
    {F::iniciando, E::sin_conexion, F::inactiva, {A::linea_error, A::nota_sin_respuesta}},
    {F::iniciando, E::plazo, F::iniciando, {A::pedir_estado}},
    {F::iniciando, E::conexion_perdida, F::inactiva, {A::parar_reloj}, Final::conexion_perdida},
    {F::iniciando, E::conexion_vuelta, F::iniciando, {A::pedir_estado}},
    {F::iniciando, E::cerrar, F::cerrando, {A::pedir_parada, A::parar_reloj}},
    // Recording.
    {F::grabando, E::pulsar, F::deteniendo, {A::pedir_parada, A::parar_reloj}},
    {F::grabando, E::limite, F::deteniendo_limite, {A::pedir_parada, A::parar_reloj}},
    {F::grabando, E::obs_detenida, F::inactiva, {A::parar_reloj}, Final::detenida_por_obs},
    {F::grabando, E::obs_no_graba, F::inactiva, {A::parar_reloj}, Final::detenida_por_obs},
    {F::grabando, E::obs_pausada, F::pausada, {A::pausar_reloj, A::nota_pausa}},
    {F::grabando, E::obs_archivo, F::grabando, {A::linea_archivo}},
    {F::grabando, E::pip_perdida, F::grabando, {A::nota_pip_perdida}},
    {F::grabando, E::pip_reemplazada, F::grabando, {A::nota_pip_nueva}},
    {F::grabando, E::rechazada, F::grabando, {A::linea_error}},
    {F::grabando, E::sin_respuesta, F::grabando, {A::linea_error}},
    {F::grabando, E::sin_conexion, F::grabando, {A::linea_error}},
    {F::grabando, E::conexion_perdida, F::inactiva, {A::parar_reloj}, Final::conexion_perdida},
    {F::grabando, E::conexion_vuelta, F::grabando, {A::pedir_estado}},
    {F::grabando, E::cerrar, F::cerrando, {A::pedir_parada, A::parar_reloj}},
    // Paused in OBS: the limit waits; a press stops.
    {F::pausada, E::pulsar, F::deteniendo, {A::pedir_parada, A::parar_reloj}},
    {F::pausada, E::obs_reanudada, F::grabando, {A::reanudar_reloj, A::quitar_nota}},
    {F::pausada, E::obs_detenida, F::inactiva, {A::parar_reloj}, Final::detenida_por_obs},
    {F::pausada, E::obs_no_graba, F::inactiva, {A::parar_reloj}, Final::detenida_por_obs},
    {F::pausada, E::obs_archivo, F::pausada, {A::linea_archivo}},
    {F::pausada, E::pip_perdida, F::pausada, {A::nota_pip_perdida}},
    {F::pausada, E::pip_reemplazada, F::pausada, {A::nota_pip_nueva}},
    {F::pausada, E::rechazada, F::pausada, {A::linea_error}},
    {F::pausada, E::sin_respuesta, F::pausada, {A::linea_error}},
    {F::pausada, E::sin_conexion, F::pausada, {A::linea_error}},
    {F::pausada, E::conexion_perdida, F::inactiva, {A::parar_reloj}, Final::conexion_perdida},
    {F::pausada, E::conexion_vuelta, F::pausada, {A::pedir_estado}},
    {F::pausada, E::cerrar, F::cerrando, {A::pedir_parada, A::parar_reloj}},
};
// clang-format on

// A stop asked for, by the user or by the limit: the same rows, but for the line of the
// accepted stop.
std::vector<Fila> filas_de_parada() {
    std::vector<Fila> r;
    for (const Fase f : {F::deteniendo, F::deteniendo_limite}) {
        const Accion linea = f == F::deteniendo ? A::linea_parada_usuario : A::linea_parada_limite;
        r.insert(
            r.end(),
            {
                {f, E::parada_aceptada, f, {linea}},
                {f, E::obs_detenida, F::inactiva, {}, Final::parada},
                {f, E::obs_no_graba, F::inactiva, {}, Final::parada},
                {f, E::no_grababa, F::inactiva, {}, Final::detenida_por_obs},
                {f, E::obs_graba, F::grabando, {A::sigue_grabando, A::adoptar, A::empezar_reloj}},
                {f, E::rechazada, f, {A::linea_error, A::pedir_estado}},
                {f, E::sin_respuesta, f, {A::linea_error, A::nota_sin_respuesta}},
                {f, E::sin_conexion, f, {A::linea_error, A::nota_sin_respuesta}},
                {f, E::plazo, f, {A::pedir_estado}},
                {f, E::conexion_perdida, F::inactiva, {A::parar_reloj}, Final::conexion_perdida},
                {f, E::conexion_vuelta, f, {A::pedir_estado}},
                {f, E::cerrar, F::cerrando, {}},
            });
    }
    // Closing: the window goes on STOPPED or the deadline, whatever else happens.
    r.insert(r.end(),
             {
                 {F::cerrando, E::parada_aceptada, F::cerrando, {A::linea_guardado}},
                 {F::cerrando, E::obs_detenida, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::obs_no_graba, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::rechazada, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::no_grababa, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::conexion_perdida, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::sin_conexion, F::cerrada, {A::cerrar_panel}},
                 {F::cerrando, E::sin_respuesta, F::cerrando, {A::nota_sin_respuesta}},
                 {F::cerrando, E::plazo, F::cerrada, {A::linea_cierre_tarde, A::cerrar_panel}},
             });
    return r;
}

constexpr int FASES = 8;
constexpr int ENTRADAS = 24;

TEST(MaquinaGrabacion, CadaFilaDeLaTablaYNadaMas) {
    std::vector<Fila> tabla = TABLA;
    const auto parada = filas_de_parada();
    tabla.insert(tabla.end(), parada.begin(), parada.end());
    std::map<std::pair<int, int>, Fila> filas;
    for (const Fila& f : tabla) {
        const bool nueva =
            filas.emplace(std::pair{static_cast<int>(f.fase), static_cast<int>(f.entrada)}, f)
                .second;
        EXPECT_TRUE(nueva) << nombre(f.fase) << " + " << nombre(f.entrada) << " dos veces";
    }
    for (int fi = 0; fi < FASES; ++fi) {
        for (int ei = 0; ei < ENTRADAS; ++ei) {
            const auto fase = static_cast<Fase>(fi);
            const auto entrada = static_cast<Entrada>(ei);
            const Paso paso = transicion(fase, entrada);
            const auto it = filas.find({fi, ei});
            const Paso esperado =
                it == filas.end() ? Paso{fase, {}, std::nullopt}
                                  : Paso{it->second.despues, it->second.acciones, it->second.final};
            EXPECT_EQ(nombre(paso.fase), nombre(esperado.fase))
                << nombre(fase) << " + " << nombre(entrada);
            EXPECT_EQ(paso.acciones.bits(), esperado.acciones.bits())
                << nombre(fase) << " + " << nombre(entrada);
            EXPECT_EQ(paso.final, esperado.final) << nombre(fase) << " + " << nombre(entrada);
        }
    }
}

// A burst of presses is one press on any machine: once the first has asked for a start,
// every press until OBS's word does nothing, and so does every press while a stop or the
// close is in flight. The stop press is taken as soon as OBS has confirmed.
TEST(MaquinaGrabacion, UnaRafagaEsUnaPulsacion) {
    Fase f = transicion(F::inactiva, E::pulsar).fase;
    for (int i = 0; i < 20; ++i) {
        const Paso p = transicion(f, E::pulsar);
        EXPECT_EQ(p.fase, F::iniciando);
        EXPECT_TRUE(p.acciones.vacia());
    }
    f = transicion(f, E::obs_iniciada).fase;
    EXPECT_TRUE(transicion(f, E::pulsar).acciones.tiene(A::pedir_parada));
    for (const Fase ocupada : {F::deteniendo, F::deteniendo_limite, F::cerrando, F::cerrada}) {
        EXPECT_EQ(transicion(ocupada, E::pulsar), (Paso{ocupada, {}, std::nullopt}))
            << nombre(ocupada);
    }
}

// What each phase shows, from the phase alone: busy while OBS's word is awaited, the
// scanner's flag from the press to the stop, the clock only while OBS records unpaused, and a
// deadline for each wait.
TEST(MaquinaGrabacion, LoQueMuestraCadaFase) {
    struct Caso {
        Fase fase;
        std::string boton;
        bool ocupado;
        bool grabando;
        bool reloj;
        int plazo_ms;
    };
    for (const Caso& c : {Caso{F::inactiva, "boton_grabar", false, false, false, 0},
                          Caso{F::iniciando, "boton_iniciando", true, true, false, 5000},
                          Caso{F::grabando, "boton_grabando", false, true, true, 0},
                          Caso{F::pausada, "boton_pausada", false, true, false, 0},
                          Caso{F::deteniendo, "boton_deteniendo", true, false, false, 10000},
                          Caso{F::deteniendo_limite, "boton_deteniendo", true, false, false, 10000},
                          Caso{F::cerrando, "boton_deteniendo", true, false, false, 6000},
                          Caso{F::cerrada, "boton_deteniendo", true, false, false, 0}}) {
        const Vista v = vista(c.fase);
        EXPECT_EQ(v.boton, c.boton) << nombre(c.fase);
        EXPECT_EQ(v.ocupado, c.ocupado) << nombre(c.fase);
        EXPECT_EQ(v.grabando, c.grabando) << nombre(c.fase);
        EXPECT_EQ(v.reloj, c.reloj) << nombre(c.fase);
        EXPECT_EQ(v.plazo_ms, c.plazo_ms) << nombre(c.fase);
        // A phase without a press of its own is busy.
        EXPECT_EQ(transicion(c.fase, E::pulsar).acciones.vacia(), v.ocupado) << nombre(c.fase);
    }
    // The four ends: only the asked-for stop sweeps the PiP windows and beeps for the limit.
    EXPECT_TRUE(datos_final(Final::parada).barrido);
    EXPECT_TRUE(datos_final(Final::parada).pitido_del_limite);
    for (const Final f : {Final::fallo_inicio, Final::detenida_por_obs, Final::conexion_perdida}) {
        EXPECT_FALSE(datos_final(f).barrido);
        EXPECT_FALSE(datos_final(f).pitido_del_limite);
    }
}

}  // namespace

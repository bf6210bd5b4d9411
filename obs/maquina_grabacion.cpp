#include "obs/maquina_grabacion.h"

#include <array>

namespace maquina_grabacion {

namespace {

using A = Accion;

constexpr Paso quedar(Fase f, Acciones a = {}) { return {f, a, std::nullopt}; }
constexpr Paso terminar(Final final, Acciones a = {}) { return {Fase::inactiva, a, final}; }

// What every phase with a recording in it does alike: OBS went away, or the panel closes.
bool comun_a_la_grabacion(Fase fase, Entrada entrada, Paso& paso) {
    switch (entrada) {
        case Entrada::conexion_perdida:
            paso = terminar(Final::conexion_perdida, {A::parar_reloj});
            return true;
        case Entrada::cerrar:
            paso = quedar(Fase::cerrando, {A::pedir_parada, A::parar_reloj});
            return true;
        case Entrada::conexion_vuelta:
            paso = quedar(fase, {A::pedir_estado});
            return true;
        default:
            return false;
    }
}

Paso desde_inactiva(Entrada entrada) {
    switch (entrada) {
        case Entrada::pulsar:
            return quedar(Fase::iniciando, {A::pedir_inicio, A::quitar_nota});
        // A recording started in OBS itself (its button, a hotkey, another client) shows as
        // well, without limit; so does one that ran already when the panel came.
        case Entrada::obs_iniciada:
        case Entrada::obs_graba:
            // What a note said of an earlier start is over: OBS records now.
            return quedar(Fase::grabando, {A::quitar_nota, A::adoptar, A::empezar_reloj});
        case Entrada::obs_pausada:
            return quedar(Fase::pausada, {A::quitar_nota, A::adoptar, A::empezar_reloj,
                                          A::pausar_reloj, A::nota_pausa});
        case Entrada::conexion_vuelta:
            return quedar(Fase::inactiva, {A::pedir_estado});
        case Entrada::rechazada:
            return quedar(Fase::inactiva, {A::linea_error});
        case Entrada::sin_respuesta:
        case Entrada::sin_conexion:
            return quedar(Fase::inactiva, {A::linea_error, A::nota_sin_respuesta});
        case Entrada::cerrar:
            return quedar(Fase::cerrada, {A::cerrar_panel});
        default:
            return quedar(Fase::inactiva);
    }
}

Paso desde_iniciando(Entrada entrada) {
    switch (entrada) {
        case Entrada::obs_iniciada:
        case Entrada::obs_graba:
            return quedar(Fase::grabando, {A::empezar_reloj});
        case Entrada::obs_detenida:
        case Entrada::obs_no_graba:
        case Entrada::motivo_en_registro:
            return terminar(Final::fallo_inicio);
        // Refused (OBS records already, or cannot): what OBS does now is asked for.
        case Entrada::rechazada:
            return quedar(Fase::inactiva, {A::linea_error, A::pedir_estado});
        // Unanswered: OBS may still start (a busy or hung OBS takes it later); the start stays
        // in flight, and the phase's deadline asks OBS how it stands.
        case Entrada::sin_respuesta:
            return quedar(Fase::iniciando, {A::linea_error, A::nota_sin_respuesta});
        // No OBS to ask: the start is over.
        case Entrada::sin_conexion:
            return quedar(Fase::inactiva, {A::linea_error, A::nota_sin_respuesta});
        case Entrada::plazo:
            return quedar(Fase::iniciando, {A::pedir_estado});
        default: {
            Paso paso = quedar(Fase::iniciando);
            comun_a_la_grabacion(Fase::iniciando, entrada, paso);
            return paso;
        }
    }
}

Paso desde_grabando(Fase fase, Entrada entrada) {
    const bool pausada = fase == Fase::pausada;
    switch (entrada) {
        case Entrada::pulsar:
            return quedar(Fase::deteniendo, {A::pedir_parada, A::parar_reloj});
        case Entrada::limite:
            if (pausada) return quedar(fase);
            return quedar(Fase::deteniendo_limite, {A::pedir_parada, A::parar_reloj});
        case Entrada::obs_detenida:
        case Entrada::obs_no_graba:
            return terminar(Final::detenida_por_obs, {A::parar_reloj});
        case Entrada::obs_pausada:
            if (pausada) return quedar(fase);
            return quedar(Fase::pausada, {A::pausar_reloj, A::nota_pausa});
        case Entrada::obs_reanudada:
            if (!pausada) return quedar(fase);
            return quedar(Fase::grabando, {A::reanudar_reloj, A::quitar_nota});
        case Entrada::obs_archivo:
            return quedar(fase, {A::linea_archivo});
        case Entrada::pip_perdida:
            return quedar(fase, {A::nota_pip_perdida});
        case Entrada::pip_reemplazada:
            return quedar(fase, {A::nota_pip_nueva});
        case Entrada::rechazada:
        case Entrada::sin_respuesta:
        case Entrada::sin_conexion:
            return quedar(fase, {A::linea_error});
        default: {
            Paso paso = quedar(fase);
            comun_a_la_grabacion(fase, entrada, paso);
            return paso;
        }
    }
}

Paso desde_deteniendo(Fase fase, Entrada entrada) {
    switch (entrada) {
        case Entrada::parada_aceptada:
            return quedar(fase, {fase == Fase::deteniendo ? A::linea_parada_usuario
                                                          : A::linea_parada_limite});
        case Entrada::obs_detenida:
        case Entrada::obs_no_graba:
            return terminar(Final::parada);
        case Entrada::no_grababa:  // OBS had stopped, and the panel had not heard it
            return terminar(Final::detenida_por_obs);
        // OBS goes on recording: the button stops it again.
        case Entrada::obs_graba:
            return quedar(Fase::grabando, {A::sigue_grabando, A::adoptar, A::empezar_reloj});
        case Entrada::rechazada:
            return quedar(fase, {A::linea_error, A::pedir_estado});
        case Entrada::sin_respuesta:
        case Entrada::sin_conexion:
            return quedar(fase, {A::linea_error, A::nota_sin_respuesta});
        case Entrada::plazo:
            return quedar(fase, {A::pedir_estado});
        case Entrada::cerrar:
            return quedar(Fase::cerrando);  // the stop is asked already
        default: {
            Paso paso = quedar(fase);
            comun_a_la_grabacion(fase, entrada, paso);
            return paso;
        }
    }
}

Paso desde_cerrando(Entrada entrada) {
    switch (entrada) {
        case Entrada::parada_aceptada:
            return quedar(Fase::cerrando, {A::linea_guardado});
        case Entrada::obs_detenida:
        case Entrada::obs_no_graba:
        case Entrada::rechazada:
        case Entrada::no_grababa:  // nothing to stop
        case Entrada::conexion_perdida:
        case Entrada::sin_conexion:
            return quedar(Fase::cerrada, {A::cerrar_panel});
        case Entrada::sin_respuesta:
            return quedar(Fase::cerrando, {A::nota_sin_respuesta});
        case Entrada::plazo:
            return quedar(Fase::cerrada, {A::linea_cierre_tarde, A::cerrar_panel});
        default:
            return quedar(Fase::cerrando);
    }
}

}  // namespace

Paso transicion(Fase fase, Entrada entrada) {
    switch (fase) {
        case Fase::inactiva:
            return desde_inactiva(entrada);
        case Fase::iniciando:
            return desde_iniciando(entrada);
        case Fase::grabando:
        case Fase::pausada:
            return desde_grabando(fase, entrada);
        case Fase::deteniendo:
        case Fase::deteniendo_limite:
            return desde_deteniendo(fase, entrada);
        case Fase::cerrando:
            return desde_cerrando(entrada);
        case Fase::cerrada:
            break;
    }
    return quedar(fase);
}

Vista vista(Fase fase) {
    constexpr const char* GRABANDO = "rec_icon_grabando.png";
    switch (fase) {
        case Fase::inactiva:
            return {"boton_grabar", false, false, false, "rec_icon.png", 0};
        case Fase::iniciando:
            return {"boton_iniciando", true, true, false, nullptr, 5000};
        case Fase::grabando:
            return {"boton_grabando", false, true, true, GRABANDO, 0};
        case Fase::pausada:
            return {"boton_pausada", false, true, false, GRABANDO, 0};
        case Fase::deteniendo:
        case Fase::deteniendo_limite:
            return {"boton_deteniendo", true, false, false, nullptr, 10000};
        // OBS answers StopRecord before its output has stopped (OBS 29 takes over a second),
        // and an OBS asked to close while it still records asks the user first and stays
        // open: the close waits for OBS's STOPPED, six seconds at most.
        case Fase::cerrando:
            return {"boton_deteniendo", true, false, false, nullptr, 6000};
        case Fase::cerrada:
            break;
    }
    return {"boton_deteniendo", true, false, false, nullptr, 0};
}

const DatosFinal& datos_final(Final final) {
    // In the order of Final.
    static constexpr std::array<DatosFinal, 4> FILAS = {{
        {"nota_no_inicio", false, false, true},
        {"nota_sin_archivo", true, true, true},
        {"nota_detenida_por_obs", false, false, true},
        {"nota_conexion_perdida", false, false, false},
    }};
    return FILAS[static_cast<std::size_t>(final)];
}

std::string_view nombre(Fase fase) {
    static constexpr std::array<std::string_view, 8> NOMBRES = {
        "inactiva",   "iniciando",         "grabando", "pausada",
        "deteniendo", "deteniendo_limite", "cerrando", "cerrada"};
    return NOMBRES[static_cast<std::size_t>(fase)];
}

std::string_view nombre(Entrada entrada) {
    static constexpr std::array<std::string_view, 24> NOMBRES = {"pulsar",
                                                                 "obs_iniciando",
                                                                 "obs_iniciada",
                                                                 "obs_deteniendo",
                                                                 "obs_detenida",
                                                                 "obs_pausada",
                                                                 "obs_reanudada",
                                                                 "obs_archivo",
                                                                 "obs_graba",
                                                                 "obs_no_graba",
                                                                 "parada_aceptada",
                                                                 "rechazada",
                                                                 "no_grababa",
                                                                 "sin_respuesta",
                                                                 "motivo_en_registro",
                                                                 "conexion_perdida",
                                                                 "conexion_vuelta",
                                                                 "pip_confirmada",
                                                                 "pip_perdida",
                                                                 "pip_reemplazada",
                                                                 "limite",
                                                                 "plazo",
                                                                 "cerrar"};
    return NOMBRES[static_cast<std::size_t>(entrada)];
}

}  // namespace maquina_grabacion

#include "obs/estado_grabacion.h"

#include <array>
#include <string_view>
#include <type_traits>
#include <utility>

namespace estado_grabacion {

namespace {

constexpr std::string_view EVENTO = "RecordStateChanged";
constexpr std::string_view PREFIJO = "OBS_WEBSOCKET_OUTPUT_";

constexpr std::array<std::pair<std::string_view, Salida>, 6> SALIDAS = {{
    {"STARTING", Salida::iniciando},
    {"STARTED", Salida::iniciada},
    {"STOPPING", Salida::deteniendo},
    {"STOPPED", Salida::detenida},
    {"PAUSED", Salida::pausada},
    {"RESUMED", Salida::reanudada},
}};

Salida leer_salida(std::string_view texto) {
    if (texto.substr(0, PREFIJO.size()) != PREFIJO) return Salida::otra;
    texto.remove_prefix(PREFIJO.size());
    for (const auto& [nombre, salida] : SALIDAS) {
        if (texto == nombre) return salida;
    }
    return Salida::otra;
}

template <class T>
T campo(const obs::json& datos, const char* nombre, T defecto) {
    const auto it = datos.find(nombre);
    if (it == datos.end()) return defecto;
    if constexpr (std::is_same_v<T, bool>) {
        return it->is_boolean() ? it->template get<bool>() : defecto;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return it->is_string() ? it->template get<std::string>() : defecto;
    } else {
        return it->is_number_integer() ? it->template get<T>() : defecto;
    }
}

}  // namespace

std::optional<Cambio> leer_evento(const obs::Evento& evento) {
    if (evento.tipo != EVENTO || !evento.datos.is_object()) return std::nullopt;
    Cambio c;
    c.salida = leer_salida(campo<std::string>(evento.datos, "outputState", ""));
    c.activa = campo(evento.datos, "outputActive", false);
    c.ruta = campo<std::string>(evento.datos, "outputPath", "");
    return c;
}

std::optional<std::string> leer_archivo_nuevo(const obs::Evento& evento) {
    if (evento.tipo != "RecordFileChanged" || !evento.datos.is_object()) return std::nullopt;
    std::string ruta = campo<std::string>(evento.datos, "newOutputPath", "");
    if (ruta.empty()) return std::nullopt;
    return ruta;
}

Estado leer_estado(const obs::json& respuesta) {
    if (!respuesta.is_object()) return {};
    return {campo(respuesta, "outputActive", false),
            campo<std::int64_t>(respuesta, "outputDuration", 0)};
}

}  // namespace estado_grabacion

// What OBS says of its recording output, read from its answers and events: the record status
// (GetRecordStatus) and the state changes it sends to a client subscribed to its output events
// (RecordStateChanged). OBS's word on these is the truth the panel shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "obs/cliente_websocket.h"

namespace estado_grabacion {

// RecordStateChanged's outputState, without OBS's prefix "OBS_WEBSOCKET_OUTPUT_".
enum class Salida { iniciando, iniciada, deteniendo, detenida, pausada, reanudada, otra };

struct Cambio {
    Salida salida = Salida::otra;
    bool activa = false;
    // The recording's file as OBS names it: on STARTED and STOPPED, empty otherwise. On
    // STOPPED it is the file OBS meant to write, whether or not it wrote it.
    std::string ruta;
};

// A RecordStateChanged; nothing for any other event. Fields of the wrong type count as absent.
std::optional<Cambio> leer_evento(const obs::Evento& evento);

// A RecordFileChanged (OBS split its recording): the new file's path; nothing for any other
// event, or one without its path.
std::optional<std::string> leer_archivo_nuevo(const obs::Evento& evento);

struct Estado {
    bool activa = false;
    std::int64_t duracion_ms = 0;  // outputDuration
};
// GetRecordStatus's answer; fields of the wrong type count as absent (not recording, 0 ms).
Estado leer_estado(const obs::json& respuesta);

}  // namespace estado_grabacion

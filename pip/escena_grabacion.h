// What OBS must hold for a recording to show the PiP window, made so just before StartRecord:
// our scene current, our capture in it (recreated when the user deleted it) and pointed at the
// confirmed window, fitted to the canvas. The user may have switched scenes in OBS or deleted
// the source since the scanner fitted it; a recording started then would be black from start
// to end while the panel said "Recording".
//
// For the panel (PanelGrabacion): call `preparar` on the GUI thread with its own client and the
// scanner's confirmed window (EscanerPip::pip_confirmada) right before StartRecord; when the
// result is not `lista`, do not start and show obtener_texto("nota_escena_no_lista") with
// `fallo` in place of "{motivo}". While recording, an event for which `escena_ajena` gives a
// name is shown with obtener_texto("nota_escena_cambiada"), that name in place of "{escena}"
// (the recording goes on: it is OBS's to record); the client must subscribe to the Scenes
// events (1 << 2) for it to come.
#pragma once

#include <optional>
#include <string>

#include "obs/cliente_websocket.h"
#include "pip/conversor_pip.h"

namespace escena_grabacion {

struct Resultado {
    bool lista = false;  // StartRecord may go
    // When not: why, in OBS's own words (a refused request's comment) or the failure's.
    std::string fallo;
    // Whether the same press again may succeed: a time-out or a lost connection may pass; a
    // request that OBS refused, or a window that has gone, will not by itself.
    bool reintentable = false;
};

// Makes our scene the current program scene with our capture present, shown, pointed at `pip`
// and fitted. Writes a line for each thing it had to put back (" La escena '...' no estaba en
// OBS: se creó de nuevo.", " La captura '...' no estaba en OBS: se creó de nuevo.", " La
// captura '...' no estaba en la escena '...': se añadió de nuevo.", " La captura '...' estaba
// oculta: se mostró de nuevo.", " Escena '...' puesta como actual (era '...')."), and one for a
// failure (" No se pudo preparar la escena de grabación: {why}"). Never throws.
Resultado preparar(obs::ClienteWebSocket& cliente, const conversor_pip::PipConfirmada& pip);

// The scene that OBS switched its program to, when an event says it switched to another
// than ours (CurrentProgramSceneChanged); nothing for every other event.
std::optional<std::string> escena_ajena(const obs::Evento& evento);

}  // namespace escena_grabacion

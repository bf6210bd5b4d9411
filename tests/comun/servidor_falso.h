// A fake obs-websocket 5 server on loopback, on a free port, for the fault cases that real
// OBS will not produce on demand and for unit tests of the units that talk to OBS.
// It accepts on a thread of its own and serves each connection on a thread of its own, so
// several clients (the preparation's, the panel's, the scanner's) may be connected at once.
//
// Usage, for a test of a unit that talks to OBS:
//
//     prueba::ObsFalso obs;                  // password "clave-de-prueba", port chosen freely
//     auto punto = obs.punto();              // 127.0.0.1:<port>, for the unit to connect to
//     simulada::puertos_reales();            // plataforma::probar_puerto reaches it
//     obs.con_obs([](prueba::ObsSimulado& o) { o.escenas = {"Escena"}; });
//     obs.interceptar([](const std::string& tipo, const prueba::json&)
//                         -> std::optional<prueba::Respuesta> {
//         if (tipo == "GetSceneList") return prueba::Respuesta{.codigo = 207};
//         return std::nullopt;               // everything else: the scripted OBS answers
//     });
//     ... run the unit ...
//     EXPECT_TRUE(obs.copia().grabando);
//     EXPECT_EQ(obs.servidor().peticiones().back().tipo, "StartRecord");
//
// For the client's own fault cases use ServidorFalso directly with al_recibir().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "obs/cliente_websocket.h"

namespace prueba {

using json = nlohmann::ordered_json;

// An event (op 5) that the server sends after an answer, `demora` after the one before it,
// to the connection that made the request when it subscribed to `intencion` in its Identify
// (as obs-websocket sends events only to the sessions that asked for them). Events that OBS
// sends on its own, a while after a request (a recording it stops by itself), are sent so.
struct EventoFalso {
    std::string tipo;
    json datos = json::object();
    std::chrono::milliseconds demora{0};
    std::uint32_t intencion = 1u << 6;  // Outputs
};

// How the server answers one Request. Every member has a default, so designated
// initialisers name only what a case changes: Respuesta{.silencio = true}.
struct Respuesta {
    int codigo = 100;             // requestStatus.code; result is codigo == 100
    std::string comentario = {};  // requestStatus.comment, when not empty
    json datos = {};              // responseData; omitted when null
    // Faults, in place of the answer above:
    bool silencio = false;               // never answer
    std::optional<int> cerrar_con = {};  // close the socket with this code instead
    bool otro_request_id = false;        // answer with another requestId first, then the real one
    std::optional<std::string> texto_crudo = {};  // send this text frame instead
    std::chrono::milliseconds demora{0};          // wait before answering
    bool trama_rota = false;                      // write bytes that are no WebSocket frame instead
    std::size_t relleno = 0;                // pad responseData with a string of this many bytes
    bool cortar = false;                    // drop the TCP connection without a close frame instead
    std::vector<EventoFalso> eventos = {};  // sent after the answer, in order
};

struct PeticionRecibida {
    std::string tipo;
    json datos = {};  // requestData, or an empty object
};

struct OpcionesServidor {
    int puerto = 0;  // 0: any free port; else this one (a server that comes back where it was)
    std::string password = "clave-de-prueba";       // empty: no authentication asked for
    std::optional<int> cerrar_al_identificar = {};  // close with this code after Identify
    bool no_enviar_hello = false;
    bool rechazar_handshake = false;  // answer the HTTP upgrade with 403
    bool callar_handshake = false;    // accept the TCP connection, never answer the upgrade
};

class ServidorFalso {
  public:
    using Manejador = std::function<Respuesta(const std::string& tipo, const json& datos)>;

    explicit ServidorFalso(OpcionesServidor opciones = {});
    ~ServidorFalso();  // stops the threads and closes every connection
    ServidorFalso(const ServidorFalso&) = delete;
    ServidorFalso& operator=(const ServidorFalso&) = delete;

    int puerto() const;
    // Where a client reaches it: 127.0.0.1 and its port.
    obs::PuntoAcceso punto() const { return {"127.0.0.1", puerto()}; }
    // The answer to every later Request; by default code 100 with an empty responseData.
    // Called on a connection's thread, outside the server's lock.
    void al_recibir(Manejador manejador);
    // The Requests received so far, in order, over every connection.
    std::vector<PeticionRecibida> peticiones() const;
    // Identify messages received (their d), in order.
    std::vector<json> identificaciones() const;
    // Connections accepted so far.
    int conexiones() const;
    // Closes every open connection now (a lost connection from the client's side).
    void cortar_conexiones();
    // Sends `evento` now, unasked, to every open connection subscribed to its intent, as OBS
    // does when its own button, a hotkey or another client changes its output (its delay is
    // not used). Each connection sends it between two of its messages.
    void empujar(const EventoFalso& evento);

    struct Estado;  // opaque

  private:
    std::shared_ptr<Estado> estado_;
};

// A small scripted OBS: scenes, items, video settings and record state, answering the
// requests the program sends (GetRecordStatus, StartRecord, StopRecord, GetSceneList,
// CreateScene, SetCurrentProgramScene, GetSceneItemList, CreateInput, GetVideoSettings,
// SetSceneItemTransform, GetSceneItemTransform, SetInputSettings, GetInputSettings) with OBS's
// codes (600 not found, 601 name taken, 500/501 recording state, 300 missing field, 204
// unknown request).
struct ObsSimulado {
    std::vector<std::string> escenas;
    std::string escena_actual;
    // Defaults for every member, as in Respuesta: Item{.escena = ..., .fuente = ..., .id = 7}.
    struct Item {
        std::string escena = {};
        std::string fuente = {};
        int id = 0;
        json transformacion = json::object();
        std::string tipo = {};          // inputKind
        json ajustes = json::object();  // inputSettings
    };
    std::vector<Item> items;
    json video = {
        {"baseWidth", 1920}, {"baseHeight", 1080}, {"outputWidth", 1280}, {"outputHeight", 720}};
    bool grabando = false;
    // Where its recordings go, as StopRecord and the output events name them; with
    // `escribir_archivo`, StopRecord writes a few bytes there, as OBS writes its file.
    std::string ruta_grabacion = "/tmp/grabacion-simulada.mkv";
    bool escribir_archivo = false;
    // GetRecordStatus's outputDuration while recording.
    std::int64_t duracion_ms = 0;
    // StartRecord and StopRecord are followed by RecordStateChanged events (STARTING then
    // STARTED, STOPPING then STOPPED), this long apart, to a connection subscribed to them.
    std::chrono::milliseconds demora_eventos{0};
    int siguiente_id = 1;
    // Its scene collections (the current one among them), and how many switches it made:
    // a switch, as OBS's own, saves and loads the current collection's inputs.
    std::vector<std::string> colecciones = {"Sin título"};
    std::string coleccion_actual = "Sin título";
    int cambios_coleccion = 0;
    // Requests whose type is here are refused with this code instead.
    std::vector<std::pair<std::string, int>> rechazos;

    Respuesta responder(const std::string& tipo, const json& datos);
};

// A RecordStateChanged as obs-websocket 5.1 sends it: `estado` without its prefix
// ("STARTED"), the path on STARTED and STOPPED and null otherwise.
EventoFalso cambio_grabacion(const std::string& estado, const std::string& ruta,
                             std::chrono::milliseconds demora = {});

// A fake server that serves a guarded ObsSimulado: what most unit tests want. OBS may quit and
// come back on its port, keeping what it holds (its scenes, items and settings).
class ObsFalso {
  public:
    // Returns an answer to use instead of the scripted OBS's, or nothing.
    using Interceptor =
        std::function<std::optional<Respuesta>(const std::string& tipo, const json& datos)>;

    explicit ObsFalso(OpcionesServidor opciones = {});

    // Its port, also while it is away.
    int puerto() const { return puerto_; }
    obs::PuntoAcceso punto() const { return {"127.0.0.1", puerto_}; }
    // The server while OBS is there.
    ServidorFalso& servidor() { return *servidor_; }
    // OBS quits: its connections drop and its port closes. Under Wine a server's blocking read
    // does not end while a client keeps its end open: a client still connected goes first.
    void quitar();
    // OBS starts again on its port with these options (say, the password it read at its start),
    // holding what it held.
    void volver(OpcionesServidor opciones = {});
    // Reads or changes the scripted OBS under its lock.
    template <class F>
    auto con_obs(F&& f) {
        std::lock_guard<std::mutex> guarda(*cerrojo_);
        return f(*obs_);
    }
    ObsSimulado copia() const;
    // Every later request is first offered to `interceptor` (called outside the lock, so it may
    // use con_obs).
    void interceptar(Interceptor interceptor);

  private:
    void servir();

    std::shared_ptr<ObsSimulado> obs_ = std::make_shared<ObsSimulado>();
    std::shared_ptr<std::mutex> cerrojo_ = std::make_shared<std::mutex>();
    std::shared_ptr<Interceptor> interceptor_ = std::make_shared<Interceptor>();
    std::unique_ptr<ServidorFalso> servidor_;  // last: its threads stop before the state above goes
    int puerto_ = 0;
};

}  // namespace prueba

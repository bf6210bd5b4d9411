// A fake obs-websocket 5 server on loopback, on a free port, for the fault cases that real
// OBS will not produce on demand and for unit tests of the units that talk to OBS.
// It runs on a thread of its own; every accepted connection is served in turn.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace prueba {

using json = nlohmann::ordered_json;

// How the server answers one Request.
struct Respuesta {
    int codigo = 100;        // requestStatus.code; result is codigo == 100
    std::string comentario;  // requestStatus.comment, when not empty
    json datos;              // responseData; omitted when null
    // Faults, in place of the answer above:
    bool silencio = false;           // never answer
    std::optional<int> cerrar_con;   // close the socket with this code instead
    bool otro_request_id = false;    // answer with another requestId first, then the real one
    std::optional<std::string> texto_crudo;  // send this text frame instead
    std::chrono::milliseconds demora{0};     // wait before answering
};

struct PeticionRecibida {
    std::string tipo;
    json datos;  // requestData, or an empty object
};

struct OpcionesServidor {
    std::string password = "clave-de-prueba";  // empty: no authentication asked for
    std::optional<int> cerrar_al_identificar;   // close with this code after Identify
    bool no_enviar_hello = false;
    bool rechazar_handshake = false;  // answer the HTTP upgrade with 403
};

class ServidorFalso {
public:
    using Manejador = std::function<Respuesta(const std::string& tipo, const json& datos)>;

    explicit ServidorFalso(OpcionesServidor opciones = {});
    ~ServidorFalso();  // stops the thread and closes every connection
    ServidorFalso(const ServidorFalso&) = delete;
    ServidorFalso& operator=(const ServidorFalso&) = delete;

    int puerto() const;
    // The answer to every later Request; by default code 100 with an empty responseData.
    void al_recibir(Manejador manejador);
    // The Requests received so far, in order, over every connection.
    std::vector<PeticionRecibida> peticiones() const;
    // Identify messages received (their d), in order.
    std::vector<json> identificaciones() const;
    // Closes every open connection now (a lost connection from the client's side).
    void cortar_conexiones();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};

// A small scripted OBS: scenes, items, video settings and record state, answering the
// requests the program sends, so unit tests of the lifecycle, fitting and panel can run.
struct ObsSimulado {
    std::vector<std::string> escenas;
    struct Item {
        std::string escena;
        std::string fuente;
        int id;
        json transformacion = json::object();
    };
    std::vector<Item> items;
    json video = {{"baseWidth", 1920}, {"baseHeight", 1080},
                  {"outputWidth", 1280}, {"outputHeight", 720}};
    bool grabando = false;
    int siguiente_id = 1;
    // Requests whose type is here are refused with this code instead.
    std::vector<std::pair<std::string, int>> rechazos;

    Respuesta responder(const std::string& tipo, const json& datos);
};

// Serves `obs` through `servidor`, guarded by its own lock.
void servir(ServidorFalso& servidor, std::shared_ptr<ObsSimulado> obs,
            std::shared_ptr<std::mutex> cerrojo);

}  // namespace prueba

// The scripted OBS behind the fake server: the requests the program sends, with OBS's codes.
#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include "obs/cliente_websocket.h"
#include "tests/comun/servidor_falso.h"

namespace prueba {

namespace {

Respuesta error(int codigo, const std::string& comentario) {
    Respuesta r;
    r.codigo = codigo;
    r.comentario = comentario;
    return r;
}

Respuesta con_datos(json datos) {
    Respuesta r;
    r.datos = std::move(datos);
    return r;
}

bool tiene_texto(const json& datos, const char* campo) {
    return datos.contains(campo) && datos[campo].is_string();
}

bool existe_escena(const ObsSimulado& o, const std::string& nombre) {
    return std::find(o.escenas.begin(), o.escenas.end(), nombre) != o.escenas.end();
}

// Source names are global in OBS: scenes and inputs share them.
bool nombre_ocupado(const ObsSimulado& o, const std::string& nombre) {
    return existe_escena(o, nombre) ||
           std::any_of(o.items.begin(), o.items.end(),
                       [&](const ObsSimulado::Item& i) { return i.fuente == nombre; });
}

ObsSimulado::Item* buscar_item(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneName") || !datos.contains("sceneItemId") ||
        !datos["sceneItemId"].is_number_integer())
        return nullptr;
    for (auto& i : o.items)
        if (i.escena == datos["sceneName"] && i.id == datos["sceneItemId"].get<int>()) return &i;
    return nullptr;
}

Respuesta lista_escenas(ObsSimulado& o, const json&) {
    json escenas = json::array();
    for (std::size_t i = 0; i < o.escenas.size(); ++i)
        escenas.push_back({{"sceneIndex", i}, {"sceneName", o.escenas[i]}});
    return con_datos({{"currentProgramSceneName", o.escena_actual},
                      {"currentPreviewSceneName", nullptr},
                      {"scenes", escenas}});
}

Respuesta crear_escena(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneName")) return error(300, "Your request is missing sceneName.");
    if (nombre_ocupado(o, datos["sceneName"]))
        return error(601, "A source already exists by that scene name.");
    o.escenas.push_back(datos["sceneName"]);
    if (o.escena_actual.empty()) o.escena_actual = datos["sceneName"];
    return {};
}

Respuesta escena_programa(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneName")) return error(300, "Your request is missing sceneName.");
    if (!existe_escena(o, datos["sceneName"])) return error(600, "No source was found.");
    o.escena_actual = datos["sceneName"];
    return {};
}

Respuesta lista_items(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneName")) return error(300, "Your request is missing sceneName.");
    if (!existe_escena(o, datos["sceneName"])) return error(600, "No source was found.");
    json items = json::array();
    int indice = 0;
    for (const auto& i : o.items) {
        if (i.escena != datos["sceneName"]) continue;
        items.push_back({{"inputKind", i.tipo},
                         {"sceneItemEnabled", true},
                         {"sceneItemId", i.id},
                         {"sceneItemIndex", indice++},
                         {"sceneItemTransform", i.transformacion},
                         {"sourceName", i.fuente}});
    }
    return con_datos({{"sceneItems", items}});
}

Respuesta crear_entrada(ObsSimulado& o, const json& datos) {
    for (const char* campo : {"sceneName", "inputName", "inputKind"})
        if (!tiene_texto(datos, campo))
            return error(300, std::string("Your request is missing ") + campo + ".");
    if (!existe_escena(o, datos["sceneName"])) return error(600, "No source was found.");
    if (nombre_ocupado(o, datos["inputName"]))
        return error(601, "A source already exists by that input name.");
    ObsSimulado::Item item;
    item.escena = datos["sceneName"];
    item.fuente = datos["inputName"];
    item.id = o.siguiente_id++;
    item.tipo = datos["inputKind"];
    if (datos.contains("inputSettings")) item.ajustes = datos["inputSettings"];
    o.items.push_back(item);
    return con_datos({{"sceneItemId", item.id}});
}

Respuesta fijar_transformacion(ObsSimulado& o, const json& datos) {
    ObsSimulado::Item* item = buscar_item(o, datos);
    if (!item) return error(600, "No scene items were found in the specified scene.");
    if (!datos.contains("sceneItemTransform") || !datos["sceneItemTransform"].is_object())
        return error(300, "Your request is missing sceneItemTransform.");
    for (const auto& [clave, valor] : datos["sceneItemTransform"].items())
        item->transformacion[clave] = valor;
    return {};
}

Respuesta leer_transformacion(ObsSimulado& o, const json& datos) {
    ObsSimulado::Item* item = buscar_item(o, datos);
    if (!item) return error(600, "No scene items were found in the specified scene.");
    return con_datos({{"sceneItemTransform", item->transformacion}});
}

// An input is found by its name, which is global; every scene item of it shares its settings.
std::vector<ObsSimulado::Item*> items_de_entrada(ObsSimulado& o, const json& datos) {
    std::vector<ObsSimulado::Item*> r;
    if (!tiene_texto(datos, "inputName")) return r;
    for (auto& i : o.items)
        if (i.fuente == datos["inputName"]) r.push_back(&i);
    return r;
}

// overlay (true when absent) merges the given keys into the settings; false replaces them.
Respuesta fijar_ajustes_entrada(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "inputName")) return error(300, "Your request is missing inputName.");
    if (!datos.contains("inputSettings") || !datos["inputSettings"].is_object())
        return error(300, "Your request is missing inputSettings.");
    const auto items = items_de_entrada(o, datos);
    if (items.empty()) return error(600, "No source was found by the name of `inputName`.");
    const bool superponer = !datos.contains("overlay") || datos["overlay"] == true;
    for (ObsSimulado::Item* i : items) {
        if (!superponer || !i->ajustes.is_object()) i->ajustes = json::object();
        for (const auto& [clave, valor] : datos["inputSettings"].items()) i->ajustes[clave] = valor;
    }
    return {};
}

Respuesta leer_ajustes_entrada(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "inputName")) return error(300, "Your request is missing inputName.");
    const auto items = items_de_entrada(o, datos);
    if (items.empty()) return error(600, "No source was found by the name of `inputName`.");
    return con_datos(
        {{"inputKind", items.front()->tipo}, {"inputSettings", items.front()->ajustes}});
}

Respuesta quitar_entrada(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "inputName")) return error(300, "Your request is missing inputName.");
    const std::string nombre = datos["inputName"];
    if (std::erase_if(o.items, [&](const ObsSimulado::Item& i) { return i.fuente == nombre; }) == 0)
        return error(600, "No source was found by the name of `inputName`.");
    return {};
}

Respuesta id_item(ObsSimulado& o, const json& datos) {
    for (const char* campo : {"sceneName", "sourceName"})
        if (!tiene_texto(datos, campo))
            return error(300, std::string("Your request is missing ") + campo + ".");
    for (const auto& i : o.items)
        if (i.escena == datos["sceneName"] && i.fuente == datos["sourceName"])
            return con_datos({{"sceneItemId", i.id}});
    return error(600, "No scene items were found in the specified scene by that name.");
}

Respuesta lista_colecciones(ObsSimulado& o, const json&) {
    return con_datos(
        {{"currentSceneCollectionName", o.coleccion_actual}, {"sceneCollections", o.colecciones}});
}

// obs-websocket 5: CreateSceneCollection switches to the collection it creates.
Respuesta crear_coleccion(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneCollectionName"))
        return error(300, "Your request is missing sceneCollectionName.");
    const std::string nombre = datos["sceneCollectionName"];
    if (std::find(o.colecciones.begin(), o.colecciones.end(), nombre) != o.colecciones.end())
        return error(601, "A scene collection already exists by that name.");
    o.colecciones.push_back(nombre);
    o.coleccion_actual = nombre;
    ++o.cambios_coleccion;
    return {};
}

Respuesta fijar_coleccion(ObsSimulado& o, const json& datos) {
    if (!tiene_texto(datos, "sceneCollectionName"))
        return error(300, "Your request is missing sceneCollectionName.");
    const std::string nombre = datos["sceneCollectionName"];
    if (std::find(o.colecciones.begin(), o.colecciones.end(), nombre) == o.colecciones.end())
        return error(600, "No scene collection was found by that name.");
    o.coleccion_actual = nombre;
    ++o.cambios_coleccion;
    return {};
}

Respuesta estado_grabacion(ObsSimulado& o, const json&) {
    return con_datos({{"outputActive", o.grabando},
                      {"outputPaused", false},
                      {"outputTimecode", "00:00:00.000"},
                      {"outputDuration", o.grabando ? o.duracion_ms : 0},
                      {"outputBytes", 0}});
}

Respuesta iniciar_grabacion(ObsSimulado& o, const json&) {
    if (o.grabando) return error(500, "The output is already running.");
    o.grabando = true;
    Respuesta r;
    r.eventos = {cambio_grabacion("STARTING", o.ruta_grabacion, o.demora_eventos),
                 cambio_grabacion("STARTED", o.ruta_grabacion, o.demora_eventos)};
    return r;
}

Respuesta detener_grabacion(ObsSimulado& o, const json&) {
    if (!o.grabando) return error(501, "The output is not running.");
    o.grabando = false;
    if (o.escribir_archivo) std::ofstream(o.ruta_grabacion, std::ios::binary) << "matroska";
    Respuesta r = con_datos({{"outputPath", o.ruta_grabacion}});
    r.eventos = {cambio_grabacion("STOPPING", o.ruta_grabacion, o.demora_eventos),
                 cambio_grabacion("STOPPED", o.ruta_grabacion, o.demora_eventos)};
    return r;
}

Respuesta ajustes_video(ObsSimulado& o, const json&) { return con_datos(o.video); }

using Accion = Respuesta (*)(ObsSimulado&, const json&);
const std::map<std::string, Accion> ACCIONES = {
    {"GetRecordStatus", estado_grabacion},
    {"StartRecord", iniciar_grabacion},
    {"StopRecord", detener_grabacion},
    {"GetSceneList", lista_escenas},
    {"CreateScene", crear_escena},
    {"SetCurrentProgramScene", escena_programa},
    {"GetSceneItemList", lista_items},
    {"CreateInput", crear_entrada},
    {"GetVideoSettings", ajustes_video},
    {"SetSceneItemTransform", fijar_transformacion},
    {"GetSceneItemTransform", leer_transformacion},
    {"SetInputSettings", fijar_ajustes_entrada},
    {"GetInputSettings", leer_ajustes_entrada},
    {"RemoveInput", quitar_entrada},
    {"GetSceneItemId", id_item},
    {"GetSceneCollectionList", lista_colecciones},
    {"CreateSceneCollection", crear_coleccion},
    {"SetCurrentSceneCollection", fijar_coleccion},
};

}  // namespace

EventoFalso cambio_grabacion(const std::string& estado, const std::string& ruta,
                             std::chrono::milliseconds demora) {
    const bool con_ruta = estado == "STARTED" || estado == "STOPPED";
    return EventoFalso{
        .tipo = "RecordStateChanged",
        .datos = {{"outputActive", estado == "STARTING" || estado == "STARTED"},
                  {"outputState", "OBS_WEBSOCKET_OUTPUT_" + estado},
                  {"outputPath", con_ruta ? json(ruta) : json(nullptr)}},
        .demora = demora,
    };
}

Respuesta ObsSimulado::responder(const std::string& tipo, const json& datos) {
    for (const auto& [rechazado, codigo] : rechazos)
        if (rechazado == tipo) return error(codigo, "Rechazada por la prueba.");
    const auto accion = ACCIONES.find(tipo);
    if (accion == ACCIONES.end()) return error(204, "Your request type is not valid.");
    return accion->second(*this, datos);
}

ObsFalso::ObsFalso(OpcionesServidor opciones)
    : servidor_(std::make_unique<ServidorFalso>(std::move(opciones))),
      puerto_(servidor_->puerto()) {
    servir();
}

void ObsFalso::quitar() { servidor_.reset(); }

void ObsFalso::volver(OpcionesServidor opciones) {
    servidor_.reset();
    opciones.puerto = puerto_;
    servidor_ = std::make_unique<ServidorFalso>(std::move(opciones));
    servir();
}

void ObsFalso::servir() {
    servidor_->al_recibir([obs = obs_, cerrojo = cerrojo_, interceptor = interceptor_](
                              const std::string& tipo, const json& datos) {
        Interceptor propio;
        {
            std::lock_guard<std::mutex> guarda(*cerrojo);
            propio = *interceptor;
        }
        // Outside the lock, so that an interceptor may look at the scripted OBS.
        if (propio)
            if (auto r = propio(tipo, datos)) return *r;
        std::lock_guard<std::mutex> guarda(*cerrojo);
        return obs->responder(tipo, datos);
    });
}

ObsSimulado ObsFalso::copia() const {
    std::lock_guard<std::mutex> guarda(*cerrojo_);
    return *obs_;
}

void ObsFalso::interceptar(Interceptor interceptor) {
    std::lock_guard<std::mutex> guarda(*cerrojo_);
    *interceptor_ = std::move(interceptor);
}

}  // namespace prueba

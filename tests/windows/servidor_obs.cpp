// The fake obs-websocket server as a program of its own, for the tests of the whole installed
// program under Wine: the obs64.exe stand-in starts it (SUSTITUTO_SERVIDOR_OBS) as OBS starts
// its own server. Like OBS, it reads the server's port, password and switch from
// %APPDATA%\obs-studio\plugin_config\obs-websocket\config.json when it starts (the program
// writes them just before it launches OBS), and keeps its scenes and inputs across runs, as
// OBS keeps its scene collection.
//
//   servidor_obs.exe --estado ARCHIVO --peticiones ARCHIVO --grabaciones CARPETA
//                    [--abrir-con ARCHIVO]
//     --estado       the scenes and inputs, read at start and written after every request
//     --peticiones   every request's type and data, one a line, appended
//     --grabaciones  where each recording is written, as StopRecord and the events name it
//     --abrir-con    opens the port only once this file exists: OBS takes a while to start
//                    its server, and the test says when that while is over
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plataforma/plataforma.h"
#include "plataforma/windows_comun/texto_win32.h"
#include "tests/comun/servidor_falso.h"

namespace {

using prueba::json;

std::filesystem::path ruta(const std::string& utf8) {
    return std::filesystem::path(texto_win32::a_utf16(utf8));
}

std::optional<json> leer_json(const std::string& archivo) {
    std::ifstream entrada(ruta(archivo), std::ios::binary);
    if (!entrada) return std::nullopt;
    const std::string texto((std::istreambuf_iterator<char>(entrada)),
                            std::istreambuf_iterator<char>());
    json valor = json::parse(texto, nullptr, false);
    if (valor.is_discarded()) return std::nullopt;
    return valor;
}

json como_json(const prueba::ObsSimulado& o) {
    json items = json::array();
    for (const auto& i : o.items) {
        items.push_back({{"escena", i.escena}, {"fuente", i.fuente}, {"id", i.id},
                         {"tipo", i.tipo}, {"ajustes", i.ajustes},
                         {"transformacion", i.transformacion}});
    }
    return {{"escenas", o.escenas}, {"escena_actual", o.escena_actual}, {"items", items},
            {"siguiente_id", o.siguiente_id}};
}

void cargar(prueba::ObsSimulado& o, const json& estado) {
    o.escenas = estado.value("escenas", std::vector<std::string>{});
    o.escena_actual = estado.value("escena_actual", std::string());
    o.siguiente_id = estado.value("siguiente_id", 1);
    for (const auto& i : estado.value("items", json::array())) {
        o.items.push_back({.escena = i.value("escena", ""),
                           .fuente = i.value("fuente", ""),
                           .id = i.value("id", 0),
                           .transformacion = i.value("transformacion", json::object()),
                           .tipo = i.value("tipo", ""),
                           .ajustes = i.value("ajustes", json::object())});
    }
}

void anadir_linea(const std::string& archivo, const std::string& linea) {
    std::ofstream salida(ruta(archivo), std::ios::binary | std::ios::app);
    salida << linea << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    std::string archivo_estado, archivo_peticiones, carpeta_grabaciones, abrir_con;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string opcion = argv[i];
        if (opcion == "--estado") archivo_estado = argv[i + 1];
        if (opcion == "--peticiones") archivo_peticiones = argv[i + 1];
        if (opcion == "--grabaciones") carpeta_grabaciones = argv[i + 1];
        if (opcion == "--abrir-con") abrir_con = argv[i + 1];
    }
    const auto appdata = plataforma::carpeta_datos_aplicacion();
    if (!appdata || archivo_estado.empty() || archivo_peticiones.empty() ||
        carpeta_grabaciones.empty()) {
        return 64;
    }
    const auto ajustes =
        leer_json(*appdata + "\\obs-studio\\plugin_config\\obs-websocket\\config.json");
    if (!ajustes || !ajustes->value("server_enabled", false)) {
        Sleep(INFINITE);  // OBS with its server off: the port stays shut
    }
    while (!abrir_con.empty() && !plataforma::existe_ruta(abrir_con)) Sleep(100);

    prueba::ObsFalso obs(prueba::OpcionesServidor{
        .puerto = ajustes->value("server_port", 4455),
        .password = ajustes->value("auth_required", true)
                        ? ajustes->value("server_password", std::string())
                        : std::string()});
    if (const auto estado = leer_json(archivo_estado)) {
        obs.con_obs([&](prueba::ObsSimulado& o) { cargar(o, *estado); });
    }
    int grabaciones = 0;
    std::mutex cerrojo_archivos;
    std::map<std::string, bool> silencios = {{"Audio del escritorio", false}, {"Mic/Aux", false}};
    auto responder_audio = [&](const std::string& tipo,
                               const json& datos) -> std::optional<prueba::Respuesta> {
        if (tipo == "GetVersion") return prueba::Respuesta{.datos = {{"obsVersion", "29.1.3"}}};
        if (tipo == "GetInputKindList") {
            return prueba::Respuesta{
                .datos = {{"inputKinds",
                           {"wasapi_input_capture", "wasapi_output_capture",
                            "wasapi_process_output_capture", "window_capture"}}}};
        }
        if (tipo == "GetSpecialInputs") {
            return prueba::Respuesta{.datos = {{"desktop1", "Audio del escritorio"},
                                               {"desktop2", nullptr},
                                               {"mic1", "Mic/Aux"}}};
        }
        if (tipo == "GetInputMute" || tipo == "SetInputMute") {
            const auto it = silencios.find(datos.value("inputName", ""));
            if (it == silencios.end()) return prueba::Respuesta{.codigo = 600};
            if (tipo == "SetInputMute") it->second = datos.value("inputMuted", false);
            return prueba::Respuesta{.datos = {{"inputMuted", it->second}}};
        }
        if (tipo == "RemoveInput") {
            const std::string nombre = datos.value("inputName", "");
            const bool habia = obs.con_obs([&](prueba::ObsSimulado& o) {
                return std::erase_if(o.items, [&](const auto& i) { return i.fuente == nombre; }) > 0;
            });
            return habia ? prueba::Respuesta{} : prueba::Respuesta{.codigo = 600};
        }
        return std::nullopt;
    };
    obs.interceptar([&](const std::string& tipo, const json& datos)
                        -> std::optional<prueba::Respuesta> {
        std::lock_guard<std::mutex> guarda(cerrojo_archivos);
        anadir_linea(archivo_peticiones, tipo + " " + datos.dump());
        // What OBS 29 on Windows 10 2004 and later answers about its audio: the
        // application-audio kind is there, and its global Desktop Audio and Mic/Aux, unmuted.
        if (const auto audio = responder_audio(tipo, datos)) return audio;
        return obs.con_obs([&](prueba::ObsSimulado& o) {
            if (tipo == "StartRecord" && !o.grabando) {
                // A new file for each recording, as OBS names them by the time; StopRecord
                // writes it, and the events and the answer name it.
                do {
                    o.ruta_grabacion = carpeta_grabaciones + "\\grabacion-" +
                                       std::to_string(++grabaciones) + ".mkv";
                } while (plataforma::existe_ruta(o.ruta_grabacion));
                o.escribir_archivo = true;
            }
            auto r = o.responder(tipo, datos);
            std::ofstream(ruta(archivo_estado), std::ios::binary) << como_json(o).dump(2);
            return std::optional<prueba::Respuesta>(r);
        });
    });
    Sleep(INFINITE);
}

#include "obs/ciclo_obs.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/idioma.h"
#include "obs/ajustes_websocket.h"
#include "obs/contrasena.h"
#include "obs/hechos_obs.h"
#include "obs/instalacion_obs.h"
#include "obs/version_obs.h"
#include "plataforma/hechos.h"

namespace ciclo_obs {

namespace {

using json = nlohmann::ordered_json;
using etapas_preparacion::Causa;
using etapas_preparacion::Etapa;
using etapas_preparacion::ResultadoEtapa;
using plataforma::escribir_linea;

// Who hears of the stages and who shows the box while preparar_obs runs on this thread;
// nothing outside it. Kept here rather than handed down, so that each stage point is a single
// call.
thread_local const etapas_preparacion::InformeEtapas* informe_actual = nullptr;
thread_local const MostrarCaja* caja_actual = nullptr;

void avisar(Etapa etapa, int intento = 0, int intentos = 0) {
    if (informe_actual && *informe_actual) (*informe_actual)({etapa, intento, intentos});
}

void mostrar_caja(const std::string& titulo, const std::string& texto) {
    if (caja_actual && *caja_actual) {
        (*caja_actual)(titulo, texto);
    } else {
        plataforma::mostrar_informacion(titulo, texto);
    }
}

const std::string ESCENA{hechos_obs::SCENE_NAME};
const std::string FUENTE{hechos_obs::SOURCE_NAME};

// OBS's main window: a top-level window that no other window owns, with a minimise box, of the
// process launched (or, for an OBS the program did not launch, of a process named as OBS's).
// Its question boxes and dialogs have no minimise box: the one about an unclean exit comes
// before the main window, and the port waits behind it, so it must stay in the user's sight.
bool es_principal_de_obs(plataforma::Ventana v, std::optional<plataforma::Pid> pid) {
    try {
        if (!plataforma::es_ventana(v) || plataforma::tiene_dueno(v) ||
            !plataforma::con_minimizar(v)) {
            return false;
        }
        const plataforma::Pid suyo = plataforma::pid_de_ventana(v);
        if (pid) return suyo == *pid;
        return hechos::es_proceso_obs(plataforma::nombre_ejecutable(suyo));
    } catch (const plataforma::ErrorPlataforma&) {
        return false;  // gone, or its owner cannot be named: not OBS's window
    }
}

// One try of the minimise loop: every part of it must work. A hidden main window is not
// minimised: OBS set to "minimise to tray" keeps it so, and it is out of the way already.
bool minimizar_obs(plataforma::Pid pid) {
    try {
        auto v = ventana_obs(pid);
        return v && plataforma::es_visible(*v) && plataforma::minimizar_ventana(*v);
    } catch (const plataforma::ErrorPlataforma&) {
        return false;
    }
}

// A question of the launched OBS's own, shown before its main window (what to do after an
// unclean exit, or that another OBS runs): a visible window of its process without a minimise
// box (owned or not: Qt on X11 makes the root window a parentless dialog's owner). The port
// opens only once the user has answered it.
std::optional<plataforma::Ventana> pregunta_de_obs(plataforma::Pid pid) {
    try {
        for (auto v : plataforma::enumerar_ventanas()) {
            if (plataforma::es_visible(v) && !plataforma::con_minimizar(v) &&
                plataforma::pid_de_ventana(v) == pid) {
                return v;
            }
        }
    } catch (const plataforma::ErrorPlataforma&) {
    }
    return std::nullopt;
}

void minimizar_al_aparecer(plataforma::Pid pid) {
    bool pregunta_vista = false;
    for (int i = 0; i < INTENTOS_MINIMIZAR; ++i) {
        if (minimizar_obs(pid)) {
            escribir_linea(" OBS minimizado automáticamente en cuanto apareció.");
            break;
        }
        // Brought to the foreground once, where a key answers it: the splash stays above it,
        // but not in the keyboard's way.
        if (!pregunta_vista) {
            if (const auto pregunta = pregunta_de_obs(pid)) {
                pregunta_vista = true;
                escribir_linea(
                    " OBS pregunta algo antes de abrir su ventana: la pregunta queda "
                    "a la vista para el usuario.");
                plataforma::traer_al_frente(*pregunta);
            }
        }
        plataforma::dormir(PAUSA_MINIMIZAR);
    }
}

// What the launch came to: OBS started (its pid), nothing to start (no 64-bit executable: the
// port wait decides), or a start that failed, which ends the preparation.
struct Lanzamiento {
    std::optional<plataforma::Pid> pid;
    ResultadoEtapa resultado;
};

Lanzamiento lanzar_obs() {
    const auto instalacion = instalacion_obs::buscar();
    if (!instalacion || !instalacion->lanzable) return {};
    avisar(Etapa::abriendo_obs);
    // The arguments that this OBS knows, by the version its executable gives.
    const auto version = version_obs::leer_version(
        plataforma::version_programa(instalacion->ejecutable).value_or(""));
    plataforma::Pid pid;
    try {
        pid = plataforma::lanzar(instalacion->ejecutable,
                                 version_obs::argumentos_lanzamiento(version),
                                 instalacion->carpeta_trabajo, hechos::entorno_obs());
    } catch (const plataforma::ErrorPlataforma& e) {
        escribir_linea(" No se pudo lanzar OBS: " + std::string(e.what()));
        return {std::nullopt, ResultadoEtapa::fallo(Causa::lanzamiento, {{"detalle", e.what()}})};
    }
    escribir_linea(" OBS lanzado con configuración corregida.");
    minimizar_al_aparecer(pid);
    return {pid, ResultadoEtapa::exito()};
}

std::vector<std::string> nombres(const json& lista, const char* campo) {
    std::vector<std::string> resultado;
    if (!lista.is_array()) return resultado;
    for (const auto& entrada : lista) {
        if (!entrada.is_object()) continue;
        auto valor = entrada.find(campo);
        if (valor != entrada.end() && valor->is_string())
            resultado.push_back(valor->get<std::string>());
    }
    return resultado;
}

bool contiene(const std::vector<std::string>& lista, const std::string& nombre) {
    return std::find(lista.begin(), lista.end(), nombre) != lista.end();
}

// Creates the scene when it is missing, makes it the current program scene and adds the window
// capture input when the scene lacks it: true when the scene had to be created (a first
// configuration).
bool asegurar_escena_y_fuente(obs::ClienteWebSocket& cliente, const json& escenas) {
    bool primera_configuracion = false;
    if (!contiene(nombres(escenas, "sceneName"), ESCENA)) {
        cliente.peticion("CreateScene", {{"sceneName", ESCENA}});
        escribir_linea(" Escena '" + ESCENA + "' creada.");
        primera_configuracion = true;
    } else {
        escribir_linea(" La escena '" + ESCENA + "' ya existe.");
    }
    cliente.peticion("SetCurrentProgramScene", {{"sceneName", ESCENA}});
    escribir_linea(" Escena '" + ESCENA + "' activada.");
    json items = cliente.peticion("GetSceneItemList", {{"sceneName", ESCENA}});
    if (!contiene(nombres(items.value("sceneItems", json::array()), "sourceName"), FUENTE)) {
        cliente.peticion("CreateInput",
                         {{"sceneName", ESCENA},
                          {"inputName", FUENTE},
                          {"inputKind", hechos::TIPO_CAPTURA},
                          {"inputSettings", {{hechos::CLAVE_CAPTURA, hechos::VALOR_CAPTURA}}},
                          {"sceneItemEnabled", true}});
        escribir_linea(" Fuente '" + FUENTE + "' creada.");
    } else {
        escribir_linea(" La fuente '" + FUENTE + "' ya existe.");
    }
    return primera_configuracion;
}

// False when the OBS that the program launched could not be closed: the run must not end as a
// finished first configuration then. An OBS that ran before the program is left open; the box
// tells the user to close it when the set-up is done.
ResultadoEtapa entregar_primera_configuracion(bool obs_ya_abierto,
                                              std::optional<plataforma::Pid> proc_obs) {
    if (obs_ya_abierto) {
        escribir_linea(" Primera configuración detectada. OBS ya estaba abierto: no se cierra.");
    } else {
        avisar(Etapa::primera_configuracion);
        escribir_linea(" Primera configuración detectada. Cerrando OBS antes de mostrar aviso...");
        try {
            cerrar_obs(proc_obs);
        } catch (const std::exception& e) {
            escribir_linea(" No se pudo cerrar OBS: " + std::string(e.what()));
            return ResultadoEtapa::fallo(Causa::cierre_obs, {{"detalle", e.what()}});
        }
    }
    mostrar_caja(idioma::obtener_texto("pip_config_titulo"),
                 idioma::obtener_texto("pip_config_mensaje"));
    avisar(Etapa::abriendo_video);
    lanzar_video_para_configuracion();
    return ResultadoEtapa::exito();
}

}  // namespace

bool obs_instalado() { return instalacion_obs::buscar().has_value(); }

// OBS has never run where neither global.ini nor OBS 31's user.ini is there (or no folder at
// all): global.ini is written afresh. Beside a user.ini it is not: OBS 31 would take a
// global.ini without its version for one from before 31 and stop at an error box, unable to
// copy it over the user.ini. A config.json that is missing is written in every case, for the
// OBS 30.2 and later that reads it.
void configurar_websocket_obs(const std::string& password) {
    auto json_obs = ajustes_websocket::ruta_config_json();
    if (!json_obs) {
        escribir_linea(" No se encontró config.json de obs-websocket.");
    } else if (plataforma::existe_ruta(*json_obs)) {
        ajustes_websocket::actualizar_config_json(*json_obs, password);
    } else {
        ajustes_websocket::crear_config_json(*json_obs, password);
    }
    auto ini = ajustes_websocket::ruta_global_ini();
    if (!ini) return;
    if (plataforma::existe_ruta(*ini)) {
        ajustes_websocket::actualizar_global_ini(*ini, password);
    } else if (!plataforma::existe_ruta(ajustes_websocket::ruta_user_ini().value_or(""))) {
        ajustes_websocket::crear_global_ini(*ini, password);
    }
}

ResultadoEtapa esperar_websocket(const std::string& host, int puerto, int intentos,
                                 std::chrono::seconds espera) {
    for (int i = 1; i <= intentos; ++i) {
        avisar(Etapa::esperando_websocket, i, intentos);
        if (plataforma::probar_puerto(host, puerto, TIEMPO_PRUEBA_PUERTO)) {
            escribir_linea(" WebSocket disponible en intento " + std::to_string(i));
            return ResultadoEtapa::exito();
        }
        escribir_linea(" Intento " + std::to_string(i) + ": WebSocket aún no responde, esperando " +
                       std::to_string(espera.count()) + "s...");
        plataforma::dormir(espera);
    }
    return ResultadoEtapa::fallo(Causa::puerto, {{"host", host}, {"puerto", std::to_string(puerto)}});
}

ResultadoListo esperar_obs_listo(obs::ClienteWebSocket& cliente, int intentos,
                                 std::chrono::seconds espera) {
    for (int i = 0; i < intentos; ++i) {
        avisar(Etapa::esperando_listo, i + 1, intentos);
        try {
            json respuesta = cliente.peticion("GetSceneList");
            escribir_linea(" OBS listo en intento " + std::to_string(i + 1));
            return {ResultadoEtapa::exito(), respuesta.value("scenes", json::array())};
        } catch (const obs::ErrorPeticion& e) {
            // A closed client is not a slow OBS: nothing sent on it would be answered.
            if (e.tipo() == obs::ErrorPeticion::Tipo::conexion_perdida || !cliente.abierto()) {
                escribir_linea(" OBS cerró la conexión mientras se esperaba que estuviera listo: " +
                               std::string(e.what()));
                return {ResultadoEtapa::fallo(Causa::conexion_perdida, {{"detalle", e.what()}}),
                        json::array()};
            }
            plataforma::dormir(espera);
        }
    }
    escribir_linea(" OBS no estuvo listo después de esperar.");
    return {ResultadoEtapa::fallo(Causa::no_listo, {{"intentos", std::to_string(intentos)}}),
            json::array()};
}

namespace {

obs::OpcionesCliente opciones_preparacion(const obs::PuntoAcceso& punto,
                                          const std::string& password) {
    obs::OpcionesCliente opciones;
    opciones.host = punto.host;
    opciones.puerto = punto.puerto;
    opciones.password = password;
    opciones.tiempo_conexion = opciones.tiempo_identificacion = TIEMPO_CLIENTE;
    opciones.tiempo_peticion = TIEMPO_CLIENTE;
    return opciones;
}

// An OBS that runs already read its server settings when it started, and may write them back
// when it ends: rewriting them now would change nothing for this run and could leave the files
// and the running server disagreeing. So the files are rewritten only for the OBS launched here.
void preparar_servidor(ResultadoPreparacion& resultado, const std::string& password) {
    if (resultado.obs_ya_abierto) {
        escribir_linea(" OBS ya estaba abierto: se usa ese, sin reescribir su configuración.");
        return;
    }
    configurar_websocket_obs(password);
}

// The preparation's client. An OBS that ran before the program and refuses it holds other
// WebSocket settings: nothing, with its outcome set. Any other failure reaches preparar_obs.
std::unique_ptr<obs::ClienteWebSocket> conectar(ResultadoPreparacion& resultado,
                                                const obs::PuntoAcceso& punto,
                                                const std::string& password) {
    try {
        return std::make_unique<obs::ClienteWebSocket>(opciones_preparacion(punto, password));
    } catch (const obs::ErrorCliente& e) {
        if (!resultado.obs_ya_abierto) throw;
        escribir_linea(e.what());
        resultado.estado = Estado::obs_abierto_ajeno;
        resultado.resultado = ResultadoEtapa::fallo(Causa::obs_ajeno);
        return nullptr;
    }
}

// Fills `resultado` as it goes, so that the process launched survives a failure thrown
// later (a client that cannot connect, a refused request, the system): preparar_obs writes
// that failure and drops the client.
void preparar(ResultadoPreparacion& resultado, const obs::PuntoAcceso& punto) {
    avisar(Etapa::configurando);
    const std::string password = contrasena::obtener_contrasena();
    resultado.password = password;
    resultado.obs_ya_abierto = obs_en_marcha();
    preparar_servidor(resultado, password);
    if (!resultado.obs_ya_abierto) {
        const Lanzamiento lanzado = lanzar_obs();
        resultado.resultado = lanzado.resultado;
        if (!lanzado.resultado) return;
        resultado.proc_obs = lanzado.pid;
    }
    const bool ya_abierto = resultado.obs_ya_abierto;
    resultado.resultado =
        esperar_websocket(punto.host, punto.puerto,
                          ya_abierto ? INTENTOS_WEBSOCKET_ABIERTO : INTENTOS_WEBSOCKET,
                          ya_abierto ? PAUSA_WEBSOCKET_ABIERTO : PAUSA_WEBSOCKET);
    if (!resultado.resultado) {
        escribir_linea(" OBS no levantó el WebSocket después de esperar.");
        if (resultado.obs_ya_abierto) {
            resultado.estado = Estado::obs_abierto_ajeno;
            resultado.resultado = ResultadoEtapa::fallo(Causa::obs_ajeno);
        }
        return;
    }
    auto cliente = conectar(resultado, punto, password);
    if (!cliente) return;
    const ResultadoListo listo = esperar_obs_listo(*cliente, INTENTOS_LISTO, PAUSA_LISTO);
    resultado.resultado = listo.resultado;
    if (!listo.resultado) return;
    avisar(Etapa::preparando_escena);
    if (asegurar_escena_y_fuente(*cliente, listo.escenas)) {
        resultado.resultado =
            entregar_primera_configuracion(resultado.obs_ya_abierto, resultado.proc_obs);
        if (!resultado.resultado) return;
        resultado.proc_obs.reset();
        resultado.estado = Estado::primera_config_terminar;
    } else {
        resultado.estado = Estado::listo;
    }
    resultado.cliente = std::move(cliente);
}

// A failure thrown inside the preparation, as a result: the client's (a refused password is
// not helped by a retry, a connection that timed out may be), a request's (a refusal stays),
// or the system's.
ResultadoEtapa resultado_de(const std::exception& e, const obs::PuntoAcceso& punto) {
    const std::map<std::string, std::string> valores = {
        {"host", punto.host}, {"puerto", std::to_string(punto.puerto)}, {"detalle", e.what()}};
    if (const auto* cliente = dynamic_cast<const obs::ErrorCliente*>(&e)) {
        return ResultadoEtapa::fallo(Causa::conexion, valores, cliente->codigo() == 0);
    }
    if (const auto* peticion = dynamic_cast<const obs::ErrorPeticion*>(&e)) {
        return ResultadoEtapa::fallo(Causa::peticion, valores,
                                     peticion->tipo() != obs::ErrorPeticion::Tipo::rechazada);
    }
    return ResultadoEtapa::fallo(Causa::sistema, valores);
}

}  // namespace

ResultadoPreparacion preparar_obs(const etapas_preparacion::InformeEtapas& informe,
                                  const MostrarCaja& caja, const obs::PuntoAcceso& punto) {
    struct Oyente {
        Oyente(const etapas_preparacion::InformeEtapas& i, const MostrarCaja& c) {
            informe_actual = &i;
            caja_actual = &c;
        }
        ~Oyente() {
            informe_actual = nullptr;
            caja_actual = nullptr;
        }
        Oyente(const Oyente&) = delete;
        Oyente& operator=(const Oyente&) = delete;
    } oyente(informe, caja);
    ResultadoPreparacion resultado;
    try {
        preparar(resultado, punto);
    } catch (const std::exception& e) {
        resultado.cliente.reset();
        resultado.estado = Estado::sin_conexion;
        resultado.resultado = resultado_de(e, punto);
        escribir_linea(e.what());
    }
    return resultado;
}

void lanzar_video_para_configuracion() {
    try {
        plataforma::abrir_en_navegador(idioma::obtener_video_configuracion());
    } catch (const plataforma::ErrorPlataforma& e) {
        escribir_linea(" No se pudo abrir el video de configuración: " + std::string(e.what()));
    }
}

std::optional<plataforma::Ventana> ventana_obs(std::optional<plataforma::Pid> pid) {
    std::optional<plataforma::Ventana> oculta;
    for (auto v : plataforma::enumerar_ventanas()) {
        if (!es_principal_de_obs(v, pid)) continue;
        if (plataforma::es_visible(v)) return v;
        if (!oculta) oculta = v;
    }
    return oculta;
}

namespace {

// How the close through OBS's window went: done once the request was accepted (with the
// process that owns the window, whose end tells that OBS has gone), else why not.
struct CierrePorVentana {
    bool hecho = false;
    std::string fallo;
    plataforma::Pid pid = 0;

    static CierrePorVentana exito(plataforma::Pid pid) { return {true, {}, pid}; }
    static CierrePorVentana error(std::string por_que) { return {false, std::move(por_que), 0}; }
};

CierrePorVentana cerrar_por_ventana(std::optional<plataforma::Pid> proc_obs) {
    try {
        auto v = ventana_obs(proc_obs);
        if (!v) return CierrePorVentana::error("no se encontró la ventana principal de OBS");
        const plataforma::Pid dueno = proc_obs ? *proc_obs : plataforma::pid_de_ventana(*v);
        plataforma::traer_al_frente(*v);  // a refused foreground request does not stop the close
        if (!plataforma::cerrar_ventana(*v)) {
            return CierrePorVentana::error("la ventana de OBS no aceptó la petición de cierre");
        }
        return CierrePorVentana::exito(dueno);
    } catch (const plataforma::ErrorPlataforma& e) {
        return CierrePorVentana::error(e.what());  // the window list could not be read
    }
}

// The OBS being closed runs as administrator: the process launched, else the owner of OBS's
// main window. An OBS without a window cannot be told, and goes the usual way.
bool obs_elevado(std::optional<plataforma::Pid> proc_obs) {
    try {
        if (proc_obs) return plataforma::proceso_elevado(*proc_obs);
        const auto v = ventana_obs();
        return v && plataforma::proceso_elevado(plataforma::pid_de_ventana(*v));
    } catch (const plataforma::ErrorPlataforma&) {
        return false;
    }
}

}  // namespace

bool obs_en_marcha() {
    for (const auto& nombre : plataforma::procesos()) {
        if (!nombre.empty() && hechos::es_proceso_obs(nombre)) return true;
    }
    return false;
}

namespace {

// OBS asked through its window may stay: a box of its own left open (a recording that failed,
// a question) keeps its main window from closing. The close has worked only once OBS is gone,
// which its process's handle tells the moment it happens.
bool esperar_fin_de_obs(plataforma::Pid pid) {
    return plataforma::esperar_fin_proceso(pid, ESPERA_FIN_OBS);
}

std::string forzado() { return "(forzado " + hechos::FORMA_FORZADA + ")."; }

// The forced end, by the handle of the process launched: never by its name, which would end
// every OBS of the user's. An OBS that this program did not launch is not forced.
void forzar_fin(std::optional<plataforma::Pid> proc_obs) {
    if (!proc_obs) {
        escribir_linea(" OBS no se termina por la fuerza: no lo abrió este programa.");
    } else if (plataforma::terminar_proceso_lanzado(*proc_obs)) {
        escribir_linea(" OBS cerrado por proceso " + forzado());
    } else {
        escribir_linea(" No se pudo terminar OBS por proceso " + forzado());
    }
}

// The system's request to end, for the OBS launched, where its version saves its settings on it
// (OBS 32.1 and later, on Linux): true once OBS has ended so.
bool fin_pedido(std::optional<plataforma::Pid> proc_obs) {
    if (!proc_obs) return false;
    const auto instalacion = instalacion_obs::buscar();
    const auto version = version_obs::leer_version(
        instalacion ? plataforma::version_programa(instalacion->ejecutable).value_or("") : "");
    if (!version_obs::guarda_al_pedir_fin(version) ||
        !plataforma::pedir_fin_proceso_lanzado(*proc_obs) || !esperar_fin_de_obs(*proc_obs))
        return false;
    escribir_linea(" OBS cerrado por su señal de fin, tras guardar su configuración.");
    return true;
}

// The OBS to close runs: the process launched, by its handle; without one, any OBS by name.
bool obs_que_cerrar_en_marcha(std::optional<plataforma::Pid> proc_obs) {
    return proc_obs ? !plataforma::esperar_fin_proceso(*proc_obs, std::chrono::milliseconds{0})
                    : obs_en_marcha();
}

}  // namespace

void cerrar_obs(std::optional<plataforma::Pid> proc_obs) {
    if (!obs_que_cerrar_en_marcha(proc_obs)) {
        escribir_linea(" OBS no estaba activo, no es necesario cerrarlo.");
        return;
    }
    if (obs_elevado(proc_obs)) {
        // Its windows take no message of ours and its termination would be refused: saying
        // it was closed would be untrue, and only the user can close it.
        escribir_linea(
            " OBS se ejecuta como administrador: este programa no puede cerrarlo; "
            "queda abierto para que lo cierre el usuario.");
        return;
    }
    CierrePorVentana cierre = cerrar_por_ventana(proc_obs);
    if (cierre.hecho && !esperar_fin_de_obs(cierre.pid)) {
        cierre = CierrePorVentana::error(
            "OBS siguió en marcha " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(ESPERA_FIN_OBS).count()) +
            " s después de pedirle que se cerrara");
    }
    if (cierre.hecho) {
        escribir_linea(" OBS cerrado correctamente por ventana.");
    } else {
        escribir_linea(" No se pudo cerrar OBS por ventana: " + cierre.fallo);
        if (!fin_pedido(proc_obs)) forzar_fin(proc_obs);
    }
}

}  // namespace ciclo_obs

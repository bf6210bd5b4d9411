#include "config/textos.h"

#include <map>

#include "config/valores_compilacion.h"

namespace textos {

namespace {

struct Par {
    std::string es;
    std::string en;
};

using valores_compilacion::CORREO_SOPORTE;
using valores_compilacion::SITIO_WEB;

std::string mensaje_configuracion_es() {
    return std::string(
               "Al hacer clic en Aceptar se abrirá un vídeo instructivo que le guiará en el uso "
               "de la ventana PiP con OBS Studio.\n\n"
               "Para grabar, abra el vídeo en «Imagen en imagen» en Chrome, Edge, Chromium, "
               "Brave, Vivaldi, Opera o Firefox; no hace falta ninguna extensión.\n\n"
               "Si tiene alguna duda en la configuración, comuníquese a ") +
           CORREO_SOPORTE + " o ingrese a " + SITIO_WEB +
           ".\n\n"
           "La configuración ha terminado y Tamborel ya ha cerrado OBS Studio. Vuelva a iniciar "
           "Tamborel para grabar. Eso es todo.";
}

std::string mensaje_configuracion_en() {
    return std::string(
               "By clicking OK, an instructional video will open to guide you through using the "
               "PiP window with OBS Studio.\n\n"
               "To record, open the video in Picture-in-Picture in Chrome, Edge, Chromium, Brave, "
               "Vivaldi, Opera or Firefox; no extension is needed.\n\n"
               "If you have any questions about the setup, contact ") +
           CORREO_SOPORTE + " or go to " + SITIO_WEB +
           ".\n\n"
           "The setup is done and Tamborel has already closed OBS Studio. Start Tamborel again "
           "to record. That's all.";
}

const std::map<std::string, Par>& catalogo() {
    static const std::map<std::string, Par> TEXTOS = {
        {"tooltip_grabar", {"Iniciar/detener grabación", "Start/stop recording"}},
        {"tooltip_ventana_pip", {"Se graba: {ventana}", "Recording: {ventana}"}},
        {"tooltip_cerrar", {"Cerrar Tamborel", "Close Tamborel"}},
        {"tooltip_ayuda", {"Abrir ayuda del usuario", "Open user help"}},
        {"tooltip_minimizar", {"Minimizar panel", "Minimize panel"}},
        // The panel's window title, as a task bar or a window list shows it.
        {"titulo_panel", {"Grabación OBS", "OBS Recording"}},
        // What a screen reader says for each control; the tips above stay its description.
        {"nombre_grabar", {"Grabar", "Record"}},
        {"nombre_iniciando", {"Grabar: iniciando", "Record: starting"}},
        {"nombre_detener", {"Detener la grabación: grabando", "Stop recording: recording"}},
        {"nombre_deteniendo", {"Detener la grabación: parando", "Stop recording: stopping"}},
        {"nombre_pausada", {"Detener la grabación: en pausa", "Stop recording: paused"}},
        {"nombre_horas", {"Límite en horas", "Limit in hours"}},
        {"nombre_minutos", {"Límite en minutos", "Limit in minutes"}},
        {"nombre_segundos", {"Límite en segundos", "Limit in seconds"}},
        {"nombre_reloj", {"Tiempo grabado: {tiempo}", "Time recorded: {tiempo}"}},
        {"nombre_ayuda", {"Ayuda", "Help"}},
        {"nombre_minimizar", {"Minimizar", "Minimize"}},
        {"nombre_cerrar", {"Cerrar", "Close"}},
        {"boton_grabar", {"Grabar", "Record"}},
        {"boton_grabando", {"Grabando", "Recording"}},
        {"pip_no_detectado_titulo", {"PiP no detectado", "PiP not detected"}},
        {"pip_no_detectado_mensaje",
         {"Abra el vídeo en «Imagen en imagen» en Chrome, Edge, Chromium, Brave, Vivaldi, Opera "
          "o Firefox antes de grabar.\n\n"
          "No se ha detectado ninguna ventana PiP activa.",
          "Please open the video in Picture-in-Picture in Chrome, Edge, Chromium, Brave, "
          "Vivaldi, Opera or Firefox before recording.\n\n"
          "No active PiP window detected."}},
        // The same warning on a Wayland desktop, where a browser that runs as a native Wayland
        // client has windows that nothing of X11 sees. Broken into lines short enough that Qt's
        // box does not wrap them once shown: it is centred by the size it has before.
        {"pip_no_detectado_wayland",
         {"No se ha detectado ninguna ventana PiP activa.\n\n"
          "En un escritorio Wayland, el navegador debe funcionar a través\n"
          "de XWayland para que Tamborel y OBS vean su ventana PiP:\n"
          "inícielo con --ozone-platform=x11 (Chrome, Chromium, Edge)\n"
          "o elija X11 en el ajuste del propio navegador.",
          "No active PiP window detected.\n\n"
          "On a Wayland desktop the browser must run through XWayland\n"
          "for Tamborel and OBS to see its PiP window: start it with\n"
          "--ozone-platform=x11 (Chrome, Chromium, Edge) or choose X11\n"
          "in the browser's own setting."}},
        // Where the desktop's own screen-cast dialog asks which window OBS records (GNOME, KDE,
        // or a wlroots desktop without the program's chooser): the PiP window is named to the
        // user by its title, which follows these lines.
        {"pip_elegir_en_dialogo",
         {"OBS pide la ventana que grabar. En el diálogo del sistema,\n"
          "elija la ventana PiP del navegador:",
          "OBS asks which window to record. In the system's dialog,\n"
          "choose the browser's PiP window:"}},
        {"obs_no_instalado_titulo", {"OBS Studio no instalado", "OBS Studio not installed"}},
        {"obs_no_instalado_mensaje",
         {"Instale OBS Studio para usar Tamborel.", "Please install OBS Studio to use Tamborel."}},
        {"pip_config_titulo", {"Tamborel - Activación PiP", "Tamborel - PiP Activation"}},
        {"pip_config_mensaje", {mensaje_configuracion_es(), mensaje_configuracion_en()}},
        {"obs_abierto_titulo", {"OBS Studio ya está abierto", "OBS Studio is already open"}},
        // Under a failure box's message: where this run's lines are, to read or to send.
        {"registro_de_la_ejecucion",
         {"El registro de esta ejecución está en:\n", "This run's log is in:\n"}},
        {"obs_abierto_mensaje",
         {"OBS Studio está abierto con otra configuración de WebSocket.\n\n"
          "Cierre OBS Studio antes de iniciar Tamborel.",
          "OBS Studio is open with other WebSocket settings.\n\n"
          "Please close OBS Studio before starting Tamborel."}},
        // The splash's line during OBS's preparation, one per stage.
        {"etapa_configurando", {"Configurando OBS…", "Configuring OBS…"}},
        {"etapa_abriendo_obs", {"Abriendo OBS…", "Starting OBS…"}},
        {"etapa_esperando_websocket",
         {"Esperando a OBS… (intento {intento} de {intentos})",
          "Waiting for OBS… (try {intento} of {intentos})"}},
        {"etapa_esperando_listo",
         {"OBS se está cargando… (intento {intento} de {intentos})",
          "OBS is loading… (try {intento} of {intentos})"}},
        {"etapa_preparando_escena", {"Preparando la escena…", "Preparing the scene…"}},
        {"etapa_primera_configuracion",
         {"Primera configuración: cerrando OBS…", "First set-up: closing OBS…"}},
        {"etapa_abriendo_video",
         {"Abriendo el vídeo de configuración…", "Opening the set-up video…"}},
        // How OBS's preparation failed, for the user; {detalle} is the system's own words.
        {"fallo_lanzamiento",
         {"No se pudo iniciar OBS Studio: {detalle}", "OBS Studio could not be started: {detalle}"}},
        {"fallo_puerto",
         {"El servidor WebSocket de OBS no respondió en {host}:{puerto}.",
          "OBS's WebSocket server did not answer at {host}:{puerto}."}},
        {"fallo_conexion",
         {"No se pudo conectar con OBS en {host}:{puerto}: {detalle}",
          "Could not connect to OBS at {host}:{puerto}: {detalle}"}},
        {"fallo_conexion_perdida",
         {"OBS cerró la conexión mientras se cargaba: {detalle}",
          "OBS closed the connection while it was loading: {detalle}"}},
        {"fallo_no_listo",
         {"OBS no estuvo listo a tiempo: no respondió a {intentos} peticiones.",
          "OBS was not ready in time: it answered none of {intentos} requests."}},
        {"fallo_peticion",
         {"OBS no pudo preparar la escena: {detalle}", "OBS could not prepare the scene: {detalle}"}},
        {"fallo_cierre_obs",
         {"No se pudo cerrar OBS tras la primera configuración: {detalle}",
          "OBS could not be closed after the first set-up: {detalle}"}},
        // The box when the preparation could not reach OBS: the cause, and what to do.
        {"conexion_fallida_titulo",
         {"Tamborel no pudo conectar con OBS", "Tamborel could not connect to OBS"}},
        {"conexion_puerto_ocupado",
         {"Otro programa usa el puerto {puerto}, el del servidor WebSocket de OBS, y OBS no pudo "
          "abrirlo.\n\nCierre ese programa y vuelva a iniciar Tamborel.",
          "Another program is using port {puerto}, the one of OBS's WebSocket server, so OBS "
          "could not open it.\n\nClose that program and start Tamborel again."}},
        {"conexion_contrasena",
         {"El servidor WebSocket que responde en el puerto {puerto} rechazó la contraseña de "
          "Tamborel: es otro OBS u otro programa.\n\nCiérrelo y vuelva a iniciar Tamborel.",
          "The WebSocket server that answers on port {puerto} refused Tamborel's password: it is "
          "another OBS or another program.\n\nClose it and start Tamborel again."}},
        {"conexion_modo_seguro",
         {"OBS se abrió en modo seguro, sin su servidor WebSocket.\n\nVuelva a iniciar Tamborel "
          "y, si OBS pregunta cómo iniciarse, elija iniciarlo normalmente.",
          "OBS started in Safe Mode, without its WebSocket server.\n\nStart Tamborel again and, "
          "if OBS asks how to start, choose to launch it normally."}},
        {"conexion_sin_respuesta",
         {"El servidor WebSocket de OBS no respondió a tiempo.\n\nAbra OBS Studio por sí solo "
          "para ver si muestra algún aviso, ciérrelo y vuelva a iniciar Tamborel.",
          "OBS's WebSocket server did not answer in time.\n\nOpen OBS Studio on its own to see "
          "whether it shows a warning, close it and start Tamborel again."}},
        // Said after a failure that a new start may get past (a slow or busy OBS).
        {"fallo_reintentar",
         {"volver a intentarlo puede servir", "trying again may help"}},
        {"fallo_sistema",
         {"La preparación de OBS falló: {detalle}", "OBS's preparation failed: {detalle}"}},
        // The note above the panel after a recording was saved.
        {"aviso_guardado",
         {"Guardado: {nombre} · clic para abrir la carpeta",
          "Saved: {nombre} · click to open the folder"}},
        // The same note for a file shorter than what was recorded (a full disk, OBS ended in
        // the middle): what it holds.
        {"aviso_incompleto",
         {"Incompleto: {nombre} solo guarda {duracion} · clic para abrir la carpeta",
          "Incomplete: {nombre} holds only {duracion} · click to open the folder"}},
        // The record button while OBS has not yet confirmed a start or a stop.
        {"boton_iniciando", {"Iniciando…", "Starting…"}},
        {"boton_deteniendo", {"Parando…", "Stopping…"}},
        {"boton_pausada", {"En pausa", "Paused"}},
        {"nota_pausada",
         {"OBS pausó la grabación: el reloj y el límite esperan.",
          "OBS paused the recording: the clock and the limit wait."}},
        {"nota_obs_no_contesta",
         {"OBS no contesta: se espera su respuesta.",
          "OBS does not answer: waiting for it."}},
        // The notes above the panel when the recording is not what the user asked for.
        {"nota_no_inicio", {"OBS no pudo grabar: {motivo}", "OBS could not record: {motivo}"}},
        {"nota_detenida_por_obs",
         {"OBS detuvo la grabación por su cuenta: {motivo}",
          "OBS stopped the recording by itself: {motivo}"}},
        {"nota_detenida_en_obs",
         {"La grabación se detuvo desde OBS.", "The recording was stopped in OBS."}},
        {"motivo_carpeta",
         {"la carpeta de grabación de OBS no existe.", "OBS's recording folder does not exist."}},
        {"motivo_disco", {"no queda espacio en el disco.", "the disk is full."}},
        {"motivo_sin_confirmar",
         {"no confirmó el inicio a tiempo.", "it did not confirm the start in time."}},
        {"motivo_desconocido", {"no dijo por qué.", "it did not say why."}},
        {"motivo_obs", {"«{linea}»", "“{linea}”"}},
        {"nota_sin_archivo",
         {"OBS no escribió ningún archivo utilizable.", "OBS wrote no usable file."}},
        {"nota_conexion_perdida",
         {"OBS se detuvo: la grabación pudo terminar en {tiempo}.",
          "OBS stopped: the recording may have ended at {tiempo}."}},
        {"nota_conexion_perdida_archivo",
         {"OBS se detuvo: la grabación pudo terminar en {tiempo} ({nombre}).",
          "OBS stopped: the recording may have ended at {tiempo} ({nombre})."}},
        {"nota_obs_no_responde",
         {"OBS no responde. Ábrelo y vuelve a intentarlo.",
          "OBS does not answer. Open it and try again."}},
        {"nota_parada_sin_confirmar",
         {"OBS no confirmó que detuvo la grabación: sigue grabando.",
          "OBS did not confirm the stop: it is still recording."}},
        {"nota_pip_cerrado",
         {"La ventana PiP se cerró: la grabación sigue, sin la imagen del vídeo.",
          "The PiP window closed: the recording goes on without the video's picture."}},
        // The note when the recording cannot have the browser's sound alone: it goes on with
        // OBS's own mix.
        {"nota_sonido_sin_servidor",
         {"No hay servidor de sonido: la grabación tendrá el sonido propio de OBS.",
          "No sound server: the recording will have OBS's own sound."}},
        {"nota_sonido_sin_aplicacion",
         {"Este OBS o este Windows no captura el sonido de un programa: la grabación tendrá el "
          "sonido propio de OBS.",
          "This OBS or Windows cannot capture one program's sound: the recording will have "
          "OBS's own sound."}},
        {"nota_sonido_fallo",
         {"No se pudo tomar el sonido del navegador: la grabación tendrá el sonido propio de OBS.",
          "The browser's sound could not be taken: the recording will have OBS's own sound."}},
        // A limit field that starts nothing: its mark and the note say why.
        {"campo_no_numero",
         {"Escribe solo números enteros en {campo}.", "Type whole numbers only in {campo}."}},
        {"campo_negativo",
         {"Sin números negativos en {campo}: escribe 0 o más.",
          "No negative numbers in {campo}: type 0 or more."}},
        {"limite_demasiado_grande",
         {"El límite es demasiado grande: como mucho {maximo}.",
          "The limit is too large: {maximo} at most."}},
    };
    return TEXTOS;
}

}  // namespace

std::string buscar(const std::string& clave, const std::string& idioma) {
    auto it = catalogo().find(clave);
    if (it == catalogo().end()) return "";
    if (idioma == "es") return it->second.es;
    if (idioma == "en") return it->second.en;
    return "";
}

std::vector<std::string> claves() {
    std::vector<std::string> r;
    r.reserve(catalogo().size());
    for (const auto& [clave, par] : catalogo()) r.push_back(clave);
    return r;
}

}  // namespace textos

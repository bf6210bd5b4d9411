#!/usr/bin/env bash
# End to end: the program against real OBS Studio and real Chromium PiP windows on the test
# display, in PID and network namespaces of the test's own (the program closes OBS by name, so
# the only OBS it may see is this test's, and no other OBS of the machine holds this one up).
# The first start configures OBS, which opens no window beside its main one (no
# Auto-Configuration Wizard, no box); in the cierre case from a HOME where OBS has never run,
# the program launched as on a Wayland desktop, and OBS runs on X11. The next start reaches the
# panel, the scanner fits the PiP window to three quarters of the screen, OBS reports a picture
# in its capture source, and a recording is started with a click. Every recording is read back frame by frame and quarter
# second by quarter second: it shows the clip's colours in their order, not black, not the
# page, not a still frame, and its audio track (OBS's desktop audio, from the bed's sound
# server, where the browser plays the clip) holds the clip's tones in their order, not
# silence. Then, by case:
#   cierre   Chromium in English. The panel is closed with a click while OBS records. OBS has
#            stopped recording (its log says so, and the file grows no more), the confirmed
#            window is closed and only it, OBS is closed, and the program has ended with
#            status 0.
#   senal_term, senal_int, senal_hup   as cierre, with the panel closed by SIGTERM, SIGINT or
#            SIGHUP sent to the program (a log-out, a shutdown, Ctrl+C, its terminal gone): the
#            program says so, and the rest is as for the click.
#   segunda  Chromium in Spanish (its PiP window is "Imagen en imagen" when its translations
#            are installed: nothing may hang on an English title). The recording is stopped
#            with a click (the panel then closes the browser's small windows), a second PiP
#            window is opened from a new page in the same run of the panel, fitted and
#            confirmed (and no other window), and a second recording shows its picture.
# And what the panel tells the user when the recording is not what was asked for, each case
# checked on the panel (its lines, its note on screen, screenshots kept when TAMBOREL_CAPTURAS
# names a folder) and in OBS (its record status, its files):
#   sin_carpeta  OBS's recording folder is missing: the press ends at "Grabar" within seconds
#            with OBS's reason, the next press makes one attempt only, and the closing line is
#            true (no OBS and none of its boxes left).
#   obs_muere  OBS is killed while it records: the panel says so within 3 s; once OBS is
#            started again, a press records the clip.
#   rafaga   twenty presses 0.2 s apart while OBS has not confirmed the start (OBS held
#            stopped meanwhile): one start, no stop, no box; one press later stops it once, and
#            the file it names shows the clip.
#   limite_malo  letters in a field start nothing and the note says why; a valid limit then
#            records, counts down and stops by itself.
#   reinicio  the program is killed while OBS records and started again: the new panel shows
#            the recording, and one press stops it; its file shows the clip.
#   pip_nuevo  the PiP window is closed 3 s into a recording and a new one opened: the panel
#            says so at once, and the recording's last seconds show the new window's clip,
#            fitted to the canvas.
#   desde_obs  another client (the request helper) starts OBS's recording while the panel is
#            idle, then pauses and resumes it: the panel shows the recording without a press
#            (how soon is printed), its clock stands still during the pause and counts again
#            after it, one press stops it, and its file shows the clip.
#   fijada   Chromium in English. The page's window has a second tab and is pinned on top with
#            the window manager's own command (wmctrl) before the panel starts: it is never
#            moved, confirmed or closed; the PiP window beside it is fitted, recorded and closed
#            at the stop, and the page keeps its size, its place on top and both its tabs.
#   firefox  Firefox (Debian's firefox-esr) instead of Chromium, its language pinned to English,
#            its PiP window opened with its own shortcut: found as the program finds it, fitted,
#            the capture pointed at it as OBS lists it, recorded and closed at the stop; its main
#            window is left as it was.
# And the focused set that runs on each OBS version the beds have (BANCO_OBS_VERSION, see
# tests/real/banco_obs.sh), beside the OBS-open case of tests/real/fallos:
#   version  From a HOME where OBS has never run: the first start opens no OBS window beside its
#            main one, the OBS that ran is the version asked for, launched with the arguments
#            that version knows, and its server's password, in
#            the file that version reads it from, is the program's. A 5-second limit records and
#            stops by itself, the file shows the clip and holds its sound, and the panel closed
#            with a click closes OBS through its window.
#   obs_matado  OBS is killed while it records; the panel, closed, ends the program with 0; a new
#            PiP window is opened and the program started again: it launches OBS, its panel is
#            ready, the window is fitted and confirmed, and a new recording shows the clip.
#   tests/real/flujo/prueba_flujo.sh PROGRAMA [CASO]   (cierre when none is given)
set -uo pipefail
# shellcheck source=flujo.sh
source "$(cd "$(dirname "$0")" && pwd)/flujo.sh"

# shellcheck source=../../comun/informe.sh
source "$(cd "$(dirname "$0")" && pwd)/../../comun/informe.sh"

# The program ends by itself, with status 0, within 90 s of the panel's closing.
esperar_fin_programa() {
    if flujo_esperar_fin "$FLUJO_PID_PROGRAMA" 90; then
        FLUJO_PID_PROGRAMA=""
        [ "$FLUJO_ESTADO" = 0 ] || fallo "el programa terminó con $FLUJO_ESTADO"
    else
        fallo "el programa no terminó"
    fi
}

# Whether the program wrote LINE (whole) to its standard output, at least N times (1).
escribio() { [ "$(grep -cxF -- "$1" "$FLUJO_CARPETA/panel.txt")" -ge "${2:-1}" ]; }

# Waits up to SECONDS for escribio LINE N.
esperar_linea() {
    local linea="$1" n="$2" segundos="$3" i
    for ((i = 0; i < segundos * 4; i++)); do
        escribio "$linea" "$n" && return 0
        sleep 0.25
    done
    return 1
}

tamano() { stat -c %s "$1" 2>/dev/null || echo 0; }

# Waits for the recording to be written to: two readings, the second larger.
esperar_que_crezca() {
    local ruta="$1" antes i
    antes=$(tamano "$ruta")
    for ((i = 0; i < 80; i++)); do
        sleep 0.25
        [ "$(tamano "$ruta")" -gt "$antes" ] && return 0
    done
    return 1
}

# Waits for the window to be gone.
esperar_cierre() {
    local ventana="$1" segundos="$2" i
    for ((i = 0; i < segundos * 4; i++)); do
        flujo_existe_ventana "$ventana" || return 0
        sleep 0.25
    done
    return 1
}

# OBS's own word on the capture while a PiP window is confirmed: its source has a picture
# (a width), within 10 s of the confirmation. A capture without one records black frames.
comprobar_fuente() {
    local cual="$1" ancho="" i
    for ((i = 0; i < 40; i++)); do
        ancho=$(flujo_ancho_captura 2>"$FLUJO_CARPETA/peticion.err") || ancho=""
        [ -n "$ancho" ] && [ "$ancho" -gt 0 ] && { visto "OBS ve $ancho px de ancho en la captura ($cual)"; return 0; }
        sleep 0.25
    done
    if [ -z "$ancho" ]; then
        fallo "OBS no dijo el ancho de su captura ($cual): $(cat "$FLUJO_CARPETA/peticion.err")"
    else
        fallo "OBS no ve imagen en su captura ($cual): sourceWidth $ancho; la grabación saldrá negra"
    fi
}

# Waits until OBS has finished the file (ffprobe reads a duration), then reads its frames.
comprobar_clip() {
    local cual="$1" ruta="$2" i
    for ((i = 0; i < 80; i++)); do
        [[ "$(flujo_duracion "$ruta")" =~ ^[0-9]+\.[0-9]+$ ]] && break
        sleep 0.25
    done
    if flujo_ver_clip "$ruta" >/dev/null; then
        visto "$cual grabación: $FLUJO_VISTO"
    else
        fallo "$cual grabación: $FLUJO_VISTO"
    fi
    if flujo_oir_clip "$ruta" >/dev/null; then
        visto "$cual grabación, su sonido: $FLUJO_OIDO"
    else
        fallo "$cual grabación, su sonido: $FLUJO_OIDO"
    fi
}

# Long enough a recording for three of the clip's one-second colours, in their order.
SEGUNDOS_GRABANDO=3.5
# The scanner's line for the confirmed PiP window, named by the title Chromium gave it.
confirmado() { echo " Confirmado PiP ($FLUJO_TITULO_PIP, 1440x810), escaneo detenido hasta que se cierre."; }

# The windows that the window manager lists for this namespace's OBS (its main window, and any
# box or wizard of its own), and the Qt platform OBS was started with, noted as each one is
# listed: xprop -spy prints _NET_CLIENT_LIST at every change, so a window is seen however
# short its life (the first configuration closes OBS as soon as the scene is made). One line
# each: "ventana ID", "entorno QT_QPA_PLATFORM=...".
anotar_ventanas_de_obs() {
    local linea w pid
    while read -r linea; do
        for w in $(sed -n 's/.*# //p' <<<"$linea" | tr -d ,); do
            pid=$(xprop -id "$w" _NET_WM_PID 2>/dev/null | sed -n 's/.* = //p')
            # OBS by its executable's name, as banco_pids_obs tells it (the machine's or a root's).
            [ -n "$pid" ] && [ "$(basename "$(readlink "/proc/$pid/exe" 2>/dev/null)")" = obs ] ||
                continue
            echo "ventana $w"
            tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep '^QT_QPA_PLATFORM=' |
                sed 's/^/entorno /'
        done
    done
    return 0
}

# Notes anotar_ventanas_de_obs in a file until dejar_de_vigilar_obs: the spy (ESPIA) writes
# into a pipe of its own that the reader (VIGIA) reads to its end.
VIGIA=""
ESPIA=""
vigilar_obs() {
    local tubo="$FLUJO_CARPETA/espia_obs"
    rm -f "$tubo"
    mkfifo "$tubo"
    anotar_ventanas_de_obs <"$tubo" >>"$1" &
    VIGIA=$!
    xprop -spy -root _NET_CLIENT_LIST >"$tubo" 2>/dev/null &
    ESPIA=$!
}
dejar_de_vigilar_obs() {
    flujo_detener "$ESPIA"
    flujo_detener "$VIGIA"
    ESPIA=""
    VIGIA=""
}

# The language each case runs Chromium in.
declare -A IDIOMA_CHROMIUM=([cierre]=en-US [version]=en-US [obs_matado]=es [segunda]=es [sin_carpeta]=en-US [obs_muere]=es
                            [rafaga]=en-US [limite_malo]=es [reinicio]=en-US [pip_nuevo]=es
                            [fijada]=en-US [firefox]=en-US [senal_term]=en-US [senal_int]=es
                            [senal_hup]=en-US [desde_obs]=en-US)
# What Chromium 156 calls its PiP window in Spanish, with its translations installed.
TITULO_PIP_ESPANOL="Imagen en imagen"

# The part both cases share: the first configuration (OBS's windows watched meanwhile), the
# page and its PiP window in the case's language, the panel, the window fitted and confirmed,
# OBS's capture with a picture. A case may open its browser its own way (abrir_pip_CASO) and
# change its windows before the panel starts (antes_del_panel_CASO). Sets PAGINA and
# GEOMETRIA_PAGINA (the page's window as it was before the panel).
PAGINA=""
GEOMETRIA_PAGINA=""
hasta_el_panel() {
    local programa="$1" caso="$2" idioma="${IDIOMA_CHROMIUM[$2]}" inicio estado visto_obs n
    local abrir=flujo_abrir_pip
    visto_obs="$FLUJO_CARPETA/ventanas_obs.txt"
    vigilar_obs "$visto_obs"
    flujo_primera_configuracion "$programa"
    estado=$?
    dejar_de_vigilar_obs
    n=$(grep -c '^ventana ' <(sort -u "$visto_obs"))
    [ "$n" -eq 1 ] ||
        fallo "OBS tuvo $n ventanas en su primer inicio, no solo la principal (¿su asistente de configuración?): $(sort -u "$visto_obs" | tr '\n' ' ')"
    if [ "$caso" = cierre ]; then
        [ "$(grep '^entorno ' "$visto_obs" | sort -u)" = "entorno QT_QPA_PLATFORM=xcb" ] ||
            fallo "en Wayland OBS no se lanzó con QT_QPA_PLATFORM=xcb: $(grep '^entorno ' "$visto_obs" | sort -u | tr '\n' ' ')"
        FLUJO_ENTORNO_PROGRAMA=()
    fi
    [ "$estado" -eq 0 ] || { fallo "la primera configuración terminó con $estado"; flujo_mostrar_salida; return 1; }
    # What a case changes in OBS's settings while OBS is closed.
    [ -z "${3:-}" ] || "$3" || return 1
    declare -F "abrir_pip_$caso" >/dev/null && abrir="abrir_pip_$caso"
    "$abrir" "$idioma" || { fallo "sin ventana PiP"; return 1; }
    PAGINA=$FLUJO_VENTANA_PAGINA
    visto "el navegador en $idioma: su ventana PiP se llama «$FLUJO_TITULO_PIP»"
    if [ "$idioma" = es ] && [ -e /usr/lib/chromium/locales/es.pak ] &&
        [ "$FLUJO_TITULO_PIP" != "$TITULO_PIP_ESPANOL" ]; then
        fallo "Chromium, con sus traducciones, no habla español: «$FLUJO_TITULO_PIP»"
    fi
    if declare -F "antes_del_panel_$caso" >/dev/null; then
        "antes_del_panel_$caso" || return 1
    fi
    GEOMETRIA_PAGINA=$(flujo_geometria "$PAGINA")

    flujo_iniciar_panel "$programa" || { fallo "sin panel"; flujo_mostrar_salida; return 1; }
    inicio=$(date +%s.%N)
    if flujo_esperar_geometria "$FLUJO_VENTANA_PIP" 1440x810+240+40 20; then
        visto "PiP a 1440x810 en 240,40, $(awk -v a="$inicio" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s después del panel"
    else
        fallo "la ventana PiP quedó en $(flujo_geometria "$FLUJO_VENTANA_PIP")"
    fi
    # The page's window is no PiP window: it keeps its size and place.
    [ "$(flujo_geometria "$PAGINA")" = "$GEOMETRIA_PAGINA" ] ||
        fallo "la página cambió de $GEOMETRIA_PAGINA a $(flujo_geometria "$PAGINA")"
    esperar_linea "$(confirmado)" 1 10 || fallo "el escáner no confirmó la ventana PiP"
    comprobar_fuente "primera ventana PiP"
}

# Starts a recording with a click and waits until OBS writes to a new file (another than
# ANTERIOR), which it names in GRABACION.
GRABACION=""
grabar() {
    local anterior="${1:-}"
    flujo_pulsar grabar
    if ! GRABACION=$(flujo_esperar_grabacion 30 "$anterior"); then
        fallo "OBS no escribe ninguna grabación"
        flujo_mostrar_salida
        return 1
    fi
    esperar_que_crezca "$GRABACION" || fallo "la grabación no crece"
    visto "grabando en $GRABACION"
}

# The order of OBS's recording stops and its shutting down, from its log.
orden_en_registro() {
    local registro
    registro=$(ls -t "$XDG_CONFIG_HOME"/obs-studio/logs/*.txt 2>/dev/null | head -n1)
    grep -o "==== Recording Stop\|==== Shutting down" "$registro" 2>/dev/null | tr '\n' ,
}

# Waits for OBS to be gone from this namespace.
esperar_fin_obs() {
    local i
    for ((i = 0; i < 80; i++)); do
        [ -z "$(banco_pids_obs)" ] && return 0
        sleep 0.25
    done
    fallo "OBS sigue en marcha"
    import -window root "png:$FLUJO_CARPETA/obs_sigue.png" 2>/dev/null || true
}

# The panel closed while OBS records, by CÓMO: "clic" on its close button, or a signal's name
# (TERM, INT, HUP) sent to the program, as the system ends it at a log-out or a shutdown.
cerrar_grabando() {
    local como="$1" grabacion tamano_cierre tamano_fin duracion orden
    grabar || return 1
    grabacion=$GRABACION
    sleep "$SEGUNDOS_GRABANDO"

    if [ "$como" = clic ]; then
        flujo_pulsar cerrar
        visto "panel cerrado con un clic"
    else
        kill "-$como" "$FLUJO_PID_PROGRAMA"
        visto "SIG$como enviada al programa"
        esperar_linea " El sistema pide terminar (SIG$como): se cierra el panel." 1 10 ||
            fallo "el programa no dijo que recibió SIG$como"
    fi
    esperar_cierre "$FLUJO_VENTANA_PIP" 30 || fallo "la ventana PiP sigue abierta"
    tamano_cierre=$(tamano "$grabacion")
    visto "la ventana PiP se cerró"
    esperar_fin_programa
    esperar_fin_obs
    # The recording was stopped by the program's request, not by OBS shutting down (which logs
    # its own stop after "Shutting down") nor by OBS being killed (no stop, no duration).
    orden=$(orden_en_registro)
    case "$orden" in
        "==== Recording Stop,"*) ;;
        *) fallo "OBS no detuvo la grabación antes de cerrarse (registro: $orden)" ;;
    esac
    [ "$(tamano "$grabacion")" = "$tamano_cierre" ] ||
        visto "la grabación creció $(($(tamano "$grabacion") - tamano_cierre)) bytes tras cerrarse la ventana PiP"
    tamano_fin=$(tamano "$grabacion")
    sleep 2
    [ "$(tamano "$grabacion")" = "$tamano_fin" ] || fallo "la grabación sigue creciendo"
    duracion=$(flujo_duracion "$grabacion")
    [[ "$duracion" =~ ^[0-9]+\.[0-9]+$ ]] || fallo "la grabación no está terminada (duración: $duracion)"
    visto "grabación de $tamano_fin bytes, $duracion s"
    comprobar_clip "la" "$grabacion"
    # Only the confirmed window was asked to close: the page's window stays open.
    flujo_existe_ventana "$PAGINA" || fallo "también se cerró la ventana de la página"
    escribio " Cerrando ventana PiP porque se cerró el programa..." ||
        fallo "falta la línea del cierre de la ventana PiP"
    escribio " OBS cerrado correctamente por ventana." || fallo "OBS no se cerró por su ventana"
    comprobar_registro_del_programa
}

# The run's log file, in the user's log folder: the lines the run wrote (standard error's
# aside), and not the WebSocket password that OBS's settings hold.
comprobar_registro_del_programa() {
    local carpeta="${XDG_STATE_HOME:-$HOME/.local/state}/tamborel" registro clave
    registro=$(ls -t "$carpeta"/tamborel-*.log 2>/dev/null | head -n1)
    [ -n "$registro" ] || { fallo "sin archivo de registro en $carpeta"; return; }
    diff <(grep -vxF -f "$FLUJO_CARPETA/panel.err" "$registro") "$FLUJO_CARPETA/panel.txt" \
        >/dev/null || fallo "el registro $registro no tiene las líneas del programa"
    clave=$(sed -n 's/^ServerPassword=//p' "$XDG_CONFIG_HOME/obs-studio/global.ini" | tail -n1)
    [ -n "$clave" ] || fallo "OBS no tiene contraseña con la que comprobar el registro"
    [ -n "$clave" ] && grep -qF -- "$clave" "$registro" && fallo "el registro tiene la contraseña"
    visto "registro $(basename "$registro"): las líneas del programa, sin la contraseña"
}

caso_cierre() { cerrar_grabando clic; }
caso_senal_term() { cerrar_grabando TERM; }
caso_senal_int() { cerrar_grabando INT; }
caso_senal_hup() { cerrar_grabando HUP; }

caso_segunda() {
    local primera segunda orden otra
    grabar || return 1
    primera=$GRABACION
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    esperar_cierre "$FLUJO_VENTANA_PIP" 30 || fallo "la primera ventana PiP sigue abierta tras detener"
    visto "primera grabación detenida; la primera ventana PiP se cerró"
    comprobar_clip primera "$primera"

    # A new browser, with the panel still running: the second PiP window comes from a page the
    # scanner has never seen.
    esperar_linea " PiP cerrado, reiniciando escaneo..." 1 20 ||
        fallo "el escáner no vio cerrarse la primera ventana PiP"
    flujo_detener "$FLUJO_PID_CHROMIUM"
    flujo_abrir_pip "${IDIOMA_CHROMIUM[segunda]}" ||
        { fallo "sin segunda ventana PiP"; flujo_mostrar_salida; return 1; }
    if ! flujo_esperar_geometria "$FLUJO_VENTANA_PIP" 1440x810+240+40 20 ||
        ! esperar_linea "$(confirmado)" 2 10; then
        # The scanner's confirmation of a window that is not the PiP window: the new page's,
        # whatever title it had then (it may not have loaded its own yet).
        otra=$(grep -E "^ Confirmado PiP \(.*, [0-9]+x[0-9]+\), escaneo detenido" \
            "$FLUJO_CARPETA/panel.txt" | grep -vF " Confirmado PiP ($FLUJO_TITULO_PIP, " | head -n1)
        [ -z "$otra" ] || fallo "el escáner tomó otra ventana por la ventana PiP: $otra"
        fallo "la segunda ventana PiP quedó en $(flujo_geometria "$FLUJO_VENTANA_PIP") sin confirmarse;" \
            "el escáner confirmó: $(grep "^ Confirmado PiP (" "$FLUJO_CARPETA/panel.txt" | tr '\n' '|')"
    fi
    comprobar_fuente "segunda ventana PiP"
    grabar "$primera" || return 1
    segunda=$GRABACION
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    esperar_cierre "$FLUJO_VENTANA_PIP" 30 || fallo "la segunda ventana PiP sigue abierta tras detener"
    comprobar_clip segunda "$segunda"

    flujo_pulsar cerrar
    esperar_fin_programa
    esperar_fin_obs
    orden=$(orden_en_registro)
    [ "$orden" = "==== Recording Stop,==== Recording Stop,==== Shutting down," ] ||
        fallo "OBS no detuvo las dos grabaciones a su tiempo (registro: $orden)"
}

# What the user sees: the note is a second window of the program, above the panel.
nota_visible() {
    [ "$(xdotool search --onlyvisible --pid "$FLUJO_PID_PROGRAMA" 2>/dev/null | wc -l)" -ge 2 ]
}
esperar_nota() {
    local i
    for ((i = 0; i < 40; i++)); do
        nota_visible && return 0
        sleep 0.1
    done
    return 1
}

# The panel and what stands above it, for a person to look at (TAMBOREL_CAPTURAS).
capturar() {
    local nombre="$1" destino="${TAMBOREL_CAPTURAS:-$FLUJO_CARPETA}"
    mkdir -p "$destino"
    import -window root -crop 760x260+580+780 "png:$destino/$nombre.png" 2>/dev/null &&
        visto "captura en $destino/$nombre.png"
}

# OBS's own word: whether its output records now.
obs_graba() {
    local r
    r=$(flujo_peticion GetRecordStatus 2>/dev/null) || return 2
    [ "$(jq -r .outputActive <<<"$r")" = true ]
}

# OBS sends its STOPPED event a moment before its record status stops saying active: whether
# it has stopped within SECONDS of that event (the program's saved line follows the event).
obs_deja_de_grabar() {
    local segundos="$1" i
    for ((i = 0; i < segundos * 4; i++)); do
        obs_graba || return 0
        sleep 0.25
    done
    return 1
}

# Lines the program wrote that start with TEXT.
cuantas() { grep -cF -- "$1" "$FLUJO_CARPETA/panel.txt"; }
INICIADA="Grabación iniciada manualmente desde el panel (PiP confirmado)."
DETENIDA="Grabación detenida por el usuario."

# Waits up to SECONDS for a line that starts with TEXT; prints it.
esperar_inicio_de_linea() {
    local texto="$1" segundos="$2" i
    for ((i = 0; i < segundos * 10; i++)); do
        grep -m1 -F -- "$texto" "$FLUJO_CARPETA/panel.txt" && return 0
        sleep 0.1
    done
    return 1
}

# The saved line's file, once it is written: it must exist and show the clip.
comprobar_guardada() {
    local linea ruta
    linea=$(esperar_inicio_de_linea " Grabación guardada en " 30) ||
        { fallo "el panel no dijo dónde quedó la grabación"; return 1; }
    ruta=${linea# Grabación guardada en }
    [ -s "$ruta" ] || { fallo "la línea nombra $ruta, que no existe o está vacío"; return 1; }
    comprobar_clip "la" "$ruta"
}

# The profile's recording folder, in OBS's Simple output mode, at a folder that is not there.
carpeta_de_grabacion_perdida() {
    local perfil ini
    perfil=$(ls -d "$XDG_CONFIG_HOME"/obs-studio/basic/profiles/*/ 2>/dev/null | head -n1)
    [ -n "$perfil" ] || { fallo "OBS no dejó ningún perfil"; return 1; }
    ini="$perfil/basic.ini"
    touch "$ini"
    awk -v ruta="$FLUJO_CARPETA/no-existe" '
        /^\[/ { if (en) { print "FilePath=" ruta; puesto = 1 } en = ($0 == "[SimpleOutput]") }
        en && /^FilePath=/ { next }
        { print }
        END { if (!puesto) { if (!en) print "[SimpleOutput]"; print "FilePath=" ruta } }
    ' "$ini" >"$ini.nuevo" && mv "$ini.nuevo" "$ini"
    visto "carpeta de grabación de OBS: $FLUJO_CARPETA/no-existe"
}

# The profile's recording with an encoder of its own (Simple output's "Small" quality): OBS
# pauses no recording that shares the stream's encoder, its default.
grabacion_con_codificador_propio() {
    local perfil ini
    perfil=$(ls -d "$XDG_CONFIG_HOME"/obs-studio/basic/profiles/*/ 2>/dev/null | head -n1)
    [ -n "$perfil" ] || { fallo "OBS no dejó ningún perfil"; return 1; }
    ini="$perfil/basic.ini"
    touch "$ini"
    awk '
        /^\[/ { if (en) { print "RecQuality=Small"; puesto = 1 } en = ($0 == "[SimpleOutput]") }
        en && /^RecQuality=/ { next }
        { print }
        END { if (!puesto) { if (!en) print "[SimpleOutput]"; print "RecQuality=Small" } }
    ' "$ini" >"$ini.nuevo" && mv "$ini.nuevo" "$ini"
    visto "grabación de OBS con codificador propio (RecQuality=Small)"
}

caso_sin_carpeta() {
    local ventanas_obs cierre
    flujo_pulsar grabar
    esperar_inicio_de_linea " OBS no inició la grabación: " 12 >/dev/null ||
        fallo "el panel no dijo que OBS no grabó"
    escribio " OBS no inició la grabación: Recording stopped because of bad output path" ||
        fallo "el panel no dio el motivo de OBS: $(grep -F ' OBS no inició' "$FLUJO_CARPETA/panel.txt")"
    esperar_nota || fallo "no se ve ninguna nota sobre el panel"
    capturar sin_carpeta
    obs_graba && fallo "OBS graba"
    [ -z "$(flujo_grabacion)" ] || fallo "hay una grabación: $(flujo_grabacion)"

    # The first press has ended (its line is written once the panel is back at "Grabar"): the
    # next press is one of its own.
    flujo_pulsar grabar
    esperar_linea " OBS no inició la grabación: Recording stopped because of bad output path" 2 12 ||
        fallo "la segunda pulsación no terminó como la primera"
    [ "$(cuantas "$INICIADA")" = 2 ] || fallo "$(cuantas "$INICIADA") intentos de grabar por dos pulsaciones"
    [ "$(cuantas "$DETENIDA")" = 0 ] || fallo "una pulsación pidió detener"
    ventanas_obs=$(for p in $(banco_pids_obs); do xdotool search --onlyvisible --pid "$p"; done 2>/dev/null | wc -l)
    visto "ventanas visibles de OBS tras dos intentos: $ventanas_obs"

    flujo_pulsar cerrar
    esperar_fin_programa
    # The closing line is true: OBS had ended when it was written, or it was ended by force.
    if escribio " OBS cerrado correctamente por ventana."; then
        [ -z "$(banco_pids_obs)" ] || fallo "el programa dijo que cerró OBS, que sigue en marcha"
        cierre="por su ventana"
    elif escribio " OBS cerrado por su señal de fin, tras guardar su configuración."; then
        [ -z "$(banco_pids_obs)" ] || fallo "el programa dijo que OBS terminó, que sigue en marcha"
        cierre="por su señal de fin (OBS $(banco_version_obs))"
    else
        escribio " OBS cerrado por proceso (forzado SIGKILL)." || fallo "ninguna línea de cierre de OBS"
        cierre="por la fuerza"
    fi
    visto "OBS cerrado $cierre"
    esperar_fin_obs
}

caso_obs_muere() {
    local primera pid linea precarga=()
    grabar || return 1
    primera=$GRABACION
    sleep 4
    for pid in $(banco_pids_obs); do kill -KILL "$pid"; done
    visto "OBS matado"
    linea=$(esperar_inicio_de_linea " Se perdió la conexión con OBS durante la grabación (" 3) ||
        fallo "el panel no dijo en 3 s que OBS se fue"
    [[ "$linea" == *": $primera" ]] || fallo "la línea no nombra la grabación: $linea"
    esperar_nota || fallo "no se ve ninguna nota sobre el panel"
    capturar obs_muere
    [ "$(cuantas "$DETENIDA")" = 0 ] || fallo "el panel se dio por detenido por el usuario"

    # The user starts OBS again by hand.
    [ -z "$FLUJO_EGL" ] || precarga=("LD_PRELOAD=$FLUJO_EGL")
    env LIBGL_ALWAYS_SOFTWARE=1 "${precarga[@]}" obs --minimize-to-tray --disable-shutdown-check         >"$FLUJO_CARPETA/obs_otra_vez.txt" 2>&1 &
    local i
    for ((i = 0; i < 240; i++)); do banco_puerto_ocupado && break; sleep 0.25; done
    banco_puerto_ocupado || { fallo "OBS no volvió"; return 1; }
    visto "OBS otra vez en marcha"
    esperar_linea "$(confirmado)" 2 30 || fallo "el escáner no volvió a confirmar la ventana PiP"
    comprobar_fuente "tras volver OBS"
    sleep 1
    grabar "$primera" || return 1
    obs_graba || fallo "OBS no dice que graba"
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    comprobar_guardada
    [ "$(cuantas "$INICIADA")" = 2 ] || fallo "$(cuantas "$INICIADA") inicios"
}

caso_rafaga() {
    local i obs_pid
    # The burst falls while OBS has not confirmed the start, however fast or slow the machine:
    # OBS is held (stopped, as a busy OBS is) until the last press, then goes on with the start
    # it was sent.
    obs_pid=$(banco_pids_obs | head -n1)
    [ -n "$obs_pid" ] || { fallo "no se encontró el proceso de OBS"; return 1; }
    kill -STOP "$obs_pid"
    for ((i = 0; i < 20; i++)); do
        flujo_pulsar grabar
        sleep 0.2
    done
    kill -CONT "$obs_pid"
    GRABACION=$(flujo_esperar_grabacion 30) || { fallo "OBS no escribe ninguna grabación"; return 1; }
    esperar_que_crezca "$GRABACION" || fallo "la grabación no crece"
    [ "$(cuantas "$INICIADA")" = 1 ] || fallo "$(cuantas "$INICIADA") inicios por una ráfaga"
    [ "$(cuantas "$DETENIDA")" = 0 ] || fallo "$(cuantas "$DETENIDA") paradas por una ráfaga"
    [ -z "$(xdotool search --onlyvisible --name '^PiP no detectado$' 2>/dev/null)" ] ||
        fallo "apareció el aviso de PiP no detectado"
    obs_graba || fallo "OBS no dice que graba"
    capturar rafaga
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    comprobar_guardada
    [ "$(cuantas "$DETENIDA")" = 1 ] || fallo "$(cuantas "$DETENIDA") paradas por una pulsación"
    obs_deja_de_grabar 5 || fallo "OBS sigue grabando"
    [ -z "$(xdotool search --onlyvisible --name '^PiP no detectado$' 2>/dev/null)" ] ||
        fallo "apareció el aviso de PiP no detectado"
}

caso_limite_malo() {
    flujo_escribir_limite "" "ab" ""
    flujo_pulsar grabar
    esperar_linea " Ingresa valores numéricos válidos en hh, mm y ss." 1 5 ||
        fallo "falta la línea de los campos"
    esperar_nota || fallo "no se ve ninguna nota sobre el panel"
    capturar limite_malo
    sleep 1
    [ "$(cuantas "$INICIADA")" = 0 ] || fallo "una entrada mala inició la grabación"
    obs_graba && fallo "OBS graba"
    [ -z "$(flujo_grabacion)" ] || fallo "hay una grabación: $(flujo_grabacion)"

    flujo_escribir_limite 0 0 4
    flujo_pulsar grabar
    GRABACION=$(flujo_esperar_grabacion 30) || { fallo "OBS no escribe ninguna grabación"; return 1; }
    capturar limite_cuenta_atras
    esperar_linea " Grabación detenida automáticamente por tiempo." 1 20 ||
        fallo "el límite no detuvo la grabación"
    comprobar_guardada
}

caso_reinicio() {
    local primera
    grabar || return 1
    primera=$GRABACION
    sleep 3
    kill -KILL "$FLUJO_PID_PROGRAMA"
    wait "$FLUJO_PID_PROGRAMA" 2>/dev/null
    FLUJO_PID_PROGRAMA=""
    visto "programa matado"
    obs_graba || fallo "OBS dejó de grabar con el programa"
    mv "$FLUJO_CARPETA/panel.txt" "$FLUJO_CARPETA/panel_primero.txt"
    flujo_iniciar_panel "$1" || { fallo "sin segundo panel"; return 1; }
    esperar_inicio_de_linea " OBS ya estaba grabando (" 20 >/dev/null ||
        fallo "el nuevo panel no mostró la grabación en curso"
    sleep 1.5
    capturar reinicio
    sleep 1
    flujo_pulsar grabar
    esperar_linea "$DETENIDA" 1 10 || fallo "la pulsación no detuvo la grabación"
    [ "$(cuantas "$INICIADA")" = 0 ] || fallo "la pulsación inició otra grabación"
    local linea
    linea=$(esperar_inicio_de_linea " Grabación guardada en " 30) ||
        { fallo "el panel no dijo dónde quedó la grabación"; return 1; }
    [ "${linea# Grabación guardada en }" = "$primera" ] || fallo "la línea no nombra $primera: $linea"
    obs_deja_de_grabar 5 || fallo "OBS sigue grabando"
    comprobar_clip "la" "$primera"
}

caso_pip_nuevo() {
    local final
    grabar || return 1
    sleep 3
    wmctrl -i -c "$FLUJO_VENTANA_PIP"
    esperar_linea " La ventana PiP se cerró durante la grabación." 1 2 ||
        fallo "el panel no dijo que se cerró la ventana PiP"
    esperar_nota || fallo "no se ve ninguna nota sobre el panel"
    capturar pip_cerrado
    obs_graba || fallo "OBS dejó de grabar"
    flujo_pedir_pip || { fallo "sin segunda ventana PiP"; return 1; }
    esperar_linea " Nueva ventana PiP capturada durante la grabación." 1 10 ||
        fallo "el panel no tomó la nueva ventana PiP"
    flujo_esperar_geometria "$FLUJO_VENTANA_PIP" 1440x810+240+40 10 ||
        fallo "la nueva ventana PiP quedó en $(flujo_geometria "$FLUJO_VENTANA_PIP")"
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    esperar_linea " Grabación guardada en $GRABACION" 1 30 || fallo "la grabación no se guardó"
    # Its last seconds, after the new window was taken: the clip, fitted to the canvas.
    final="$FLUJO_CARPETA/final.mkv"
    ffmpeg -nostdin -v error -sseof -3 -i "$GRABACION" -c copy "$final" ||
        fallo "no se pudo cortar el final de la grabación"
    comprobar_clip "el final de la" "$final"
}

# The panel's clock as the X server shows it (its place on a 1920x1080 screen), as a checksum:
# the same twice while it does not count.
huella_del_reloj() { import -window root -crop 80x28+1022+975 rgb:- 2>/dev/null | md5sum; }

caso_desde_obs() {
    local pedido visto_en huella
    flujo_peticion StartRecord >/dev/null || { fallo "StartRecord no se pudo pedir a OBS"; return 1; }
    pedido=$(date +%s.%N)
    esperar_inicio_de_linea " OBS ya estaba grabando (" 20 >/dev/null ||
        { fallo "el panel no mostró la grabación iniciada desde OBS"; return 1; }
    visto_en=$(date +%s.%N)
    visto "el panel mostró la grabación de OBS $(awk -v a="$pedido" -v b="$visto_en" 'BEGIN { printf "%.2f", b - a }') s después de pedirla otro cliente"
    sleep 2
    flujo_peticion PauseRecord >/dev/null || { fallo "PauseRecord no se pudo pedir a OBS"; return 1; }
    esperar_linea " OBS pausó la grabación." 1 10 || fallo "el panel no dijo que OBS pausó"
    esperar_nota || fallo "no se ve la nota de la pausa"
    capturar desde_obs_pausa
    huella=$(huella_del_reloj)
    sleep 2.5
    [ "$(huella_del_reloj)" = "$huella" ] || fallo "el reloj del panel siguió durante la pausa"
    flujo_peticion ResumeRecord >/dev/null || fallo "ResumeRecord no se pudo pedir a OBS"
    esperar_linea " OBS reanudó la grabación." 1 10 || fallo "el panel no dijo que OBS reanudó"
    sleep 2.5
    [ "$(huella_del_reloj)" != "$huella" ] || fallo "el reloj del panel no siguió tras la pausa"
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    esperar_linea "$DETENIDA" 1 10 || fallo "la pulsación no detuvo la grabación"
    [ "$(cuantas "$INICIADA")" = 0 ] || fallo "la pulsación inició otra grabación"
    local linea ruta final
    linea=$(esperar_inicio_de_linea " Grabación guardada en " 30) ||
        { fallo "el panel no dijo dónde quedó la grabación"; return 1; }
    ruta=${linea# Grabación guardada en }
    [ -s "$ruta" ] || { fallo "la línea nombra $ruta, que no existe o está vacío"; return 1; }
    obs_deja_de_grabar 5 || fallo "OBS sigue grabando"
    # The pause leaves a jump in the clip: its last seconds, after the resume, show it in order.
    final="$FLUJO_CARPETA/final.mkv"
    ffmpeg -nostdin -v error -sseof -3 -i "$ruta" -c copy "$final" ||
        fallo "no se pudo cortar el final de la grabación"
    comprobar_clip "el final de la" "$final"
}

# The page's window after the stop: still there, where and as large as it was before the panel,
# and only one window (the PiP window) asked to close.
pagina_intacta() {
    flujo_existe_ventana "$PAGINA" || { fallo "la ventana de la página se cerró"; return 1; }
    [ "$(flujo_geometria "$PAGINA")" = "$GEOMETRIA_PAGINA" ] ||
        fallo "la página cambió de $GEOMETRIA_PAGINA a $(flujo_geometria "$PAGINA")"
    [ "$(grep -c '^ Cerrando ventana PiP detectada' "$FLUJO_CARPETA/panel.txt")" = 1 ] ||
        fallo "el barrido de cierre no cerró solo la ventana PiP:" \
            "$(grep '^ Cerrando ventana PiP detectada' "$FLUJO_CARPETA/panel.txt" | tr '\n' '|')"
}

# A recording started and stopped with clicks; at the stop the PiP window is closed, and only
# it.
grabar_y_detener() {
    local grabacion
    grabar || return 1
    grabacion=$GRABACION
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    esperar_cierre "$FLUJO_VENTANA_PIP" 30 || fallo "la ventana PiP sigue abierta tras detener"
    visto "grabación detenida; la ventana PiP se cerró"
    comprobar_clip la "$grabacion"
    pagina_intacta
}

terminar_panel() {
    flujo_pulsar cerrar
    esperar_fin_programa
    esperar_fin_obs
}

# Waits, up to 10 s, until the page's window shows its first tab (si: its title begins with the
# page's own) or another one (no: it has another title).
esperar_pestana() {
    local quiere="$1" i nombre
    for ((i = 0; i < 40; i++)); do
        nombre=$(xdotool getwindowname "$PAGINA" 2>/dev/null)
        case "$quiere:$nombre" in
            si:"$FLUJO_TITULO_PAGINA"*) return 0 ;;
            no:"$FLUJO_TITULO_PAGINA"*) ;;
            no:?*) return 0 ;;
        esac
        sleep 0.25
    done
    return 1
}

tecla_en_pagina() { xdotool windowactivate --sync "$PAGINA" key --clearmodifiers "$1" 2>/dev/null; }

esta_encima() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }

# A second tab (a new one, from the keyboard), then the window pinned on top as a user does it.
antes_del_panel_fijada() {
    local i
    tecla_en_pagina ctrl+t
    esperar_pestana no || { fallo "no se abrió una segunda pestaña"; return 1; }
    wmctrl -i -r "$PAGINA" -b add,above || { fallo "wmctrl no fijó la página encima"; return 1; }
    for ((i = 0; i < 40; i++)); do
        esta_encima "$PAGINA" && break
        sleep 0.25
    done
    esta_encima "$PAGINA" || { fallo "la página no quedó siempre encima"; return 1; }
    visto "la página tiene dos pestañas y está siempre encima"
}

caso_fijada() {
    grabar_y_detener || return 1
    esta_encima "$PAGINA" || fallo "la página dejó de estar siempre encima"
    # Both tabs are still there: the first shows the page, the second another one.
    tecla_en_pagina ctrl+1
    esperar_pestana si || fallo "la primera pestaña ya no es la página"
    tecla_en_pagina ctrl+2
    esperar_pestana no || fallo "la segunda pestaña ya no está"
    visto "la página sigue con sus dos pestañas"
    if grep -q "^ Revisando ventana: $FLUJO_TITULO_PAGINA" "$FLUJO_CARPETA/panel.txt"; then
        fallo "el escáner probó la página"
    fi
    terminar_panel
    flujo_existe_ventana "$PAGINA" || fallo "la ventana de la página se cerró con el panel"
}

# Firefox's PiP window as the program tells one: a window of that Firefox with the role
# "PictureInPicture" (never its title, which is in Firefox's language).
ventana_pip_firefox() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$FLUJO_PID_CHROMIUM" 2>/dev/null); do
        if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -qF '"PictureInPicture"'; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Firefox on the same page in the language $1, with a profile of its own: no first-run pages,
# the clip allowed to play by itself, its language pinned. Its PiP window comes from the keyboard (Ctrl+Shift+],
# Firefox's own shortcut), pressed again only when no window came within 5 s (a second press
# would close one). The browser's pid is kept where flujo_detener_todo stops it.
abrir_pip_firefox() {
    local perfil="$FLUJO_CARPETA/perfil-firefox" i j
    mkdir -p "$perfil"
    printf 'user_pref("%s", %s);\n' \
        browser.shell.checkDefaultBrowser false \
        browser.aboutwelcome.enabled false \
        browser.startup.homepage_override.mstone '"ignore"' \
        datareporting.policy.dataSubmissionEnabled false \
        toolkit.telemetry.reportingpolicy.firstRun false \
        app.update.auto false \
        media.autoplay.default 0 \
        media.videocontrols.picture-in-picture.enabled true \
        intl.locale.requested "\"$1\"" >"$perfil/user.js"
    env -u LD_PRELOAD firefox-esr --no-remote --new-instance --profile "$perfil" \
        "file://$FLUJO_CARPETA/pagina/index.html" >"$FLUJO_CARPETA/firefox.txt" 2>&1 &
    FLUJO_PID_CHROMIUM=$!
    FLUJO_VENTANA_PAGINA=$(flujo_esperar_ventana "^$FLUJO_TITULO_PAGINA" 60 "$FLUJO_PID_CHROMIUM") ||
        { flujo_conservar "Firefox no abrió la página"; return 1; }
    for ((i = 0; i < 6; i++)); do
        flujo_esperar_quieta "$FLUJO_VENTANA_PAGINA" 20 || break
        xdotool windowactivate --sync "$FLUJO_VENTANA_PAGINA" \
            key --clearmodifiers ctrl+shift+bracketright 2>/dev/null
        for ((j = 0; j < 20; j++)); do
            if FLUJO_VENTANA_PIP=$(ventana_pip_firefox); then
                FLUJO_TITULO_PIP=$(xdotool getwindowname "$FLUJO_VENTANA_PIP" 2>/dev/null)
                visto "ventana PiP de Firefox: $FLUJO_VENTANA_PIP ($FLUJO_TITULO_PIP)"
                return 0
            fi
            sleep 0.25
        done
    done
    flujo_conservar "Firefox no abrió su ventana PiP"
    return 1
}

caso_firefox() {
    local valor
    # The capture names the PiP window as OBS's own list does: its XID, its title and WM_CLASS's
    # instance name, "Toolkit".
    valor=$(flujo_peticion GetInputSettings "{\"inputName\":\"$FLUJO_FUENTE\"}" |
        jq -r '.inputSettings.capture_window')
    [ "$valor" = "$FLUJO_VENTANA_PIP"$'\r\n'"$FLUJO_TITULO_PIP"$'\r\n'Toolkit ] ||
        fallo "la captura apunta a $(printf %q "$valor")"
    flujo_peticion GetInputPropertiesListPropertyItems \
        "{\"inputName\":\"$FLUJO_FUENTE\",\"propertyName\":\"capture_window\"}" |
        jq -e --arg v "$valor" '[.propertyItems[].itemValue] | index($v) != null' >/dev/null ||
        fallo "OBS no lista ninguna ventana como $(printf %q "$valor")"
    grabar_y_detener || return 1
    terminar_panel
    flujo_existe_ventana "$PAGINA" || fallo "la ventana de Firefox se cerró con el panel"
}

# The version OBS's first log gives itself at its start (a line "HH:MM:SS.mmm: OBS 30.2.3 ...").
version_en_registro() {
    local registro
    registro=$(ls -t "$XDG_CONFIG_HOME"/obs-studio/logs/*.txt 2>/dev/null | tail -n1)
    sed -n 's/^[0-9:.]*: OBS \([0-9][0-9]*\)\..*/\1/p' "$registro" 2>/dev/null | head -n1
}

caso_version() {
    local version clave servidor
    version=$(banco_version_obs)
    [ "$(version_en_registro)" = "$version" ] ||
        fallo "el registro de OBS no es de OBS $version: $(version_en_registro)"
    # Launched with the arguments that version knows (OBS logs them at its start).
    local registro esperados=(--disable-updater)
    [ "$version" = 30 ] && esperados=(--disable-shutdown-check --disable-updater)
    registro=$(ls -t "$XDG_CONFIG_HOME"/obs-studio/logs/*.txt 2>/dev/null | tail -n1)
    grep -q "Command Line Arguments: ${esperados[*]}\$" "$registro" ||
        fallo "OBS $version no se lanzó con ${esperados[*]}: $(grep -m1 'Command Line Arguments' "$registro")"
    clave=$(jq -r '.["contraseña_tamborel"] // empty' \
        "$XDG_CONFIG_HOME/TamborelCore/configuracion_tamborel.json" 2>/dev/null)
    servidor=$(banco_clave_servidor)
    if [ -n "$clave" ] && [ "$servidor" = "$clave" ]; then
        visto "OBS $version lee la clave del programa en su archivo"
    else
        fallo "OBS $version no lee la clave del programa: el archivo que lee tiene «$servidor»"
    fi
    flujo_escribir_limite 0 0 5
    flujo_pulsar grabar
    GRABACION=$(flujo_esperar_grabacion 30) || { fallo "OBS no escribe ninguna grabación"; return 1; }
    visto "grabando en $GRABACION"
    esperar_linea " Grabación detenida automáticamente por tiempo." 1 30 ||
        fallo "el límite no detuvo la grabación"
    comprobar_guardada
    terminar_panel
    escribio " OBS cerrado correctamente por ventana." || fallo "OBS no se cerró por su ventana"
}

caso_obs_matado() {
    local primera pid
    grabar || return 1
    primera=$GRABACION
    sleep 3
    for pid in $(banco_pids_obs); do kill -KILL "$pid"; done
    visto "OBS matado"
    esperar_inicio_de_linea " Se perdió la conexión con OBS durante la grabación (" 10 >/dev/null ||
        fallo "el panel no dijo que OBS se fue"
    flujo_pulsar cerrar
    esperar_fin_programa
    mv "$FLUJO_CARPETA/panel.txt" "$FLUJO_CARPETA/panel_primero.txt"
    # Closing the panel closed the PiP window: the user opens another one.
    flujo_pedir_pip || { fallo "sin otra ventana PiP"; return 1; }
    flujo_iniciar_panel "$1" || { fallo "sin panel tras matar OBS"; flujo_mostrar_salida; return 1; }
    visto "el programa, iniciado otra vez, llegó al panel"
    esperar_linea "$(confirmado)" 1 30 || fallo "el escáner no confirmó la nueva ventana PiP"
    comprobar_fuente "tras el nuevo inicio"
    grabar "$primera" || return 1
    sleep "$SEGUNDOS_GRABANDO"
    flujo_pulsar grabar
    comprobar_guardada
    terminar_panel
}

dentro() {
    local programa="$1" caso="$2" estado
    trap 'dejar_de_vigilar_obs; flujo_detener_todo; [ -n "${FLUJO_CONSERVAR:-}" ] || rm -rf "$FLUJO_CARPETA"' EXIT
    # The program in Spanish (its lines are compared below); the tools in the caller's locale.
    # shellcheck disable=SC2034  # read by flujo_lanzar_programa
    FLUJO_IDIOMA=es_ES.UTF-8
    unset LC_ALL LC_MESSAGES QT_QPA_PLATFORM WAYLAND_DISPLAY
    banco_version_poner || { fallo "sin el OBS $(banco_version_obs)"; return 1; }
    [ -n "$FLUJO_EGL" ] ||
        visto "sin la biblioteca EGL (TAMBOREL_EGL_PIXMAP): sin GPU, la captura de OBS no tendrá imagen"
    if [ "$caso" = cierre ] || [ "$caso" = version ]; then
        flujo_preparar "$(mktemp -d /tmp/tamborel-flujo.XXXXXX)" nunca ||
            { fallo "preparación"; return 1; }
    fi
    if [ "$caso" = cierre ]; then
        # As on a Wayland desktop whose session asks Qt for Wayland first (there is no Wayland
        # server here: the program's own Qt falls back on X11).
        FLUJO_ENTORNO_PROGRAMA=(WAYLAND_DISPLAY=tamborel-sin-wayland "QT_QPA_PLATFORM=wayland;xcb")
    elif [ "$caso" != version ]; then
        flujo_preparar "$(mktemp -d /tmp/tamborel-flujo.XXXXXX)" || { fallo "preparación"; return 1; }
    fi
    local ajuste=""
    [ "$caso" = sin_carpeta ] && ajuste=carpeta_de_grabacion_perdida
    [ "$caso" = desde_obs ] && ajuste=grabacion_con_codificador_propio
    hasta_el_panel "$programa" "$caso" $ajuste || return 1
    "caso_$caso" "$programa"
    estado=$?
    [ "$FALLOS" -eq 0 ] || flujo_mostrar_salida
    [ "$estado" -eq 0 ] || [ "$FALLOS" -gt 0 ] || FALLOS=1
    return "$FALLOS"
}

if [ "${1:-}" = _dentro ]; then
    shift
    dentro "$@"
    exit $?
fi

USO="uso: $0 PROGRAMA [cierre|senal_term|senal_int|senal_hup|segunda|sin_carpeta|obs_muere|rafaga|limite_malo|reinicio|pip_nuevo|fijada|firefox|version|obs_matado|desde_obs]"
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "$USO" >&2; exit 2; }
programa=$(realpath "$1")
caso="${2:-cierre}"
case "$caso" in
    cierre | senal_term | senal_int | senal_hup | segunda | sin_carpeta | obs_muere | rafaga | \
        limite_malo | reinicio | pip_nuevo | fijada | firefox | version | obs_matado | desde_obs) ;;
    *) echo "$USO" >&2; exit 2 ;;
esac
banco_version_preparar || exit 1
propia=0
if [ -z "${DISPLAY:-}" ]; then
    pantalla_iniciar 1920 1080 || exit 1
    propia=1
fi
pantalla_aislada bash "$(realpath "$0")" _dentro "$programa" "$caso"
estado=$?
[ $propia = 1 ] && pantalla_detener
exit $estado

#!/usr/bin/env bash
# End to end, the recording's sound: the program against real OBS Studio and a real Chromium
# PiP window on the test display, with the bed's PulseAudio server (its null sink "tamborel" is
# the user's output, whose monitor OBS's global Desktop Audio records). While the clip plays, a
# second program (paplay) plays a tone of its own, not one of the clip's, through the same
# server, and the test records the user's output (its sink's monitor) beside OBS. Each
# recording is read back in quarter seconds, the amplitude of each tone measured (Goertzel).
#   navegador  OBS as it comes, Desktop Audio and Mic/Aux there (the bed's microphone hears the
#              user's output, as one in a room does): the recording holds the clip's tones in their order, once (their level
#              is the user's output's, not twice it), and not the second tone; the user's output
#              still got the clip's tones during the recording. After the stop and after the
#              panel is closed: every stream back on the user's sink, no module of ours loaded,
#              every global source as it was at first.
#   muerte     The program is killed during a recording and started again: the new start says
#              it mended what was left, the streams are back, no module of ours, the sources as
#              they were at first (OBS still recording).
#   sin_escritorio  OBS's scene collection has no global Desktop Audio: the recording has the
#              clip's tones.
#   mezcla_obs The settings file chooses OBS's own mix: the recording has both the clip's tones
#              and the second one, as before this choice existed.
#   tests/real/flujo/prueba_sonido.sh PROGRAMA CASO
set -uo pipefail
# shellcheck source=flujo.sh
source "$(cd "$(dirname "$0")" && pwd)/flujo.sh"
# shellcheck source=../../comun/informe.sh
source "$(cd "$(dirname "$0")" && pwd)/../../comun/informe.sh"

# The second program's tone: a whole multiple of 4 Hz, no multiple of a clip's tone.
TONO_OTRO=1652
NUESTRO=tamborel_navegador
USUARIO=$PANTALLA_SUMIDERO
PID_OTRO=""
PID_MONITOR=""

escribio_prefijo() { grep -qF -- "$1" "$FLUJO_CARPETA/panel.txt"; }
esperar_prefijo() {
    local texto="$1" segundos="$2" i
    for ((i = 0; i < segundos * 4; i++)); do
        escribio_prefijo "$texto" && return 0
        sleep 0.25
    done
    return 1
}

# Per quarter second of FILE's first audio track (8 kHz mono), the amplitude at each of the
# frequencies given, space-separated, one line a quarter.
amplitudes() {
    local archivo="$1"
    shift
    ffmpeg -nostdin -v error -i "$archivo" -map 0:a:0 -ac 1 -ar 8000 -f s16le - 2>/dev/null |
        od -An -v -td2 -w4000 |
        awk -v frecuencias="$*" '
        BEGIN { n = split(frecuencias, f, " "); pi = atan2(0, -1)
                for (i = 1; i <= n; i++) coef[i] = 2 * cos(2 * pi * f[i] / 8000) }
        NF == 2000 {
            linea = ""
            for (i = 1; i <= n; i++) {
                s1 = 0; s2 = 0; c = coef[i]
                for (k = 1; k <= NF; k++) { s0 = $k + c * s1 - s2; s2 = s1; s1 = s0 }
                p = s1 * s1 + s2 * s2 - c * s1 * s2
                linea = linea (i > 1 ? " " : "") int(2 * sqrt(p < 0 ? 0 : p) / NF)
            }
            print linea
        }'
}

# "CLIP OTRO QUARTERS": the median, over the quarters where a clip tone sounds (above 1000),
# of the loudest clip tone's amplitude; the largest amplitude of the second tone in any
# quarter; and how many quarters had a clip tone.
niveles() {
    local tonos="" c nombre color tono
    for c in "${FLUJO_COLORES_CLIP[@]}"; do
        IFS=: read -r nombre color tono <<<"$c"
        tonos+="$tono "
    done
    local medidas clip otro n
    # shellcheck disable=SC2086
    medidas=$(amplitudes "$1" $tonos "$TONO_OTRO")
    otro=$(awk '$NF > m { m = $NF } END { print m + 0 }' <<<"$medidas")
    clip=$(awk '{ m = 0; for (i = 1; i < NF; i++) if ($i > m) m = $i; if (m > 1000) print m }' \
        <<<"$medidas" | sort -n)
    n=$(grep -c . <<<"$clip")
    if [ "$n" -eq 0 ]; then echo "0 $otro 0"; return; fi
    echo "$(sed -n "$(((n + 1) / 2))p" <<<"$clip") $otro $n"
}

# The index of a sink by name.
indice_sumidero() {
    pactl -f json list short sinks | jq -r --arg n "$1" '.[] | select(.name == $n) | .index'
}

# The sinks of the browser's streams and the second program's, "sink" a line.
sumideros_de_flujos() {
    pactl -f json list sink-inputs |
        jq -r '.[] | "\(.properties."application.process.binary" // "?") \(.sink)"'
}

modulos_nuestros() { pactl list short modules | grep -c "$NUESTRO" || true; }

# Every global source of OBS with its mute state, "name=true|false" a line, sorted.
silencios_obs() {
    local especiales nombre
    especiales=$(flujo_peticion GetSpecialInputs) || return 1
    for nombre in $(jq -r '.[] | select(. != null) | @base64' <<<"$especiales"); do
        nombre=$(base64 -d <<<"$nombre")
        echo "$nombre=$(flujo_peticion GetInputMute "$(jq -cn --arg n "$nombre" '{inputName: $n}')" |
            jq -r .inputMuted)"
    done | sort
}

# Streams back on the user's sink, no module of ours, every global source as at first.
comprobar_todo_devuelto() {
    local cuando="$1" usuario nuestros fuera
    usuario=$(indice_sumidero "$USUARIO")
    nuestros=$(modulos_nuestros)
    [ "$nuestros" = 0 ] || fallo "$cuando: $nuestros módulo(s) nuestro(s) siguen cargados"
    fuera=$(sumideros_de_flujos | awk -v u="$usuario" '$2 != u')
    [ -z "$fuera" ] || fallo "$cuando: flujos fuera del sumidero del usuario: $(tr '\n' ' ' <<<"$fuera")"
    if [ -n "${2:-}" ]; then
        local ahora
        ahora=$(silencios_obs | tr '\n' ' ')
        [ "$ahora" = "$2" ] || fallo "$cuando: fuentes de OBS $ahora, no como al principio: $2"
    fi
    [ "$FALLOS" -gt 0 ] || visto "$cuando: flujos en $USUARIO, sin módulos nuestros${2:+, fuentes como al principio ($2)}"
}

# The second program, playing its tone for as long as a case may take, and the recording of
# the user's output.
otro_programa() {
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$TONO_OTRO:sample_rate=48000:duration=400" \
        -af volume=0.5 "$FLUJO_CARPETA/otro.wav" || return 1
    paplay "$FLUJO_CARPETA/otro.wav" &
    PID_OTRO=$!
    parecord --device="$USUARIO.monitor" --file-format=wav "$FLUJO_CARPETA/usuario.wav" &
    PID_MONITOR=$!
    visto "otro programa ($TONO_OTRO Hz) sonando; grabando la salida del usuario"
}

detener_sonidos() {
    flujo_detener "$PID_OTRO"
    flujo_detener "$PID_MONITOR"
    PID_OTRO=""
    PID_MONITOR=""
}

GRABACION=""
grabar() {
    flujo_pulsar grabar
    GRABACION=$(flujo_esperar_grabacion 30 "${1:-}") ||
        { fallo "OBS no escribe ninguna grabación"; flujo_mostrar_salida; return 1; }
    visto "grabando en $GRABACION"
}

detener_y_esperar() {
    flujo_pulsar grabar
    esperar_prefijo " Grabación guardada en " 30 || fallo "el panel no dijo dónde quedó la grabación"
    local i
    for ((i = 0; i < 80; i++)); do
        [[ "$(flujo_duracion "$GRABACION")" =~ ^[0-9]+\.[0-9]+$ ]] && break
        sleep 0.25
    done
}

oir() {
    if flujo_oir_clip "$GRABACION" >/dev/null; then
        visto "su sonido: $FLUJO_OIDO"
    else
        fallo "su sonido: $FLUJO_OIDO"
    fi
}

# The browser's streams on our sink while it records, the second program's on the user's.
comprobar_desvio() {
    local nuestro
    nuestro=$(indice_sumidero "$NUESTRO")
    [ -n "$nuestro" ] || { fallo "no hay sumidero $NUESTRO mientras graba"; return 1; }
    sumideros_de_flujos | grep -q "^chromium $nuestro\$" ||
        fallo "ningún flujo de Chromium en $NUESTRO: $(sumideros_de_flujos | tr '\n' ' ')"
    sumideros_de_flujos | grep -q "^pacat $(indice_sumidero "$USUARIO")\$" ||
        fallo "el flujo del otro programa no sigue en $USUARIO: $(sumideros_de_flujos | tr '\n' ' ')"
}

PRIMEROS=""
caso_navegador() {
    local rec mon
    # Both heard, as OBS makes them: both muted while recording, both back after.
    PRIMEROS=$(silencios_obs | tr '\n' ' ')
    [ "$PRIMEROS" = "Desktop Audio=false Mic/Aux=false " ] ||
        fallo "OBS no tiene Desktop Audio y Mic/Aux como los hace: $PRIMEROS"
    visto "fuentes globales de OBS: $PRIMEROS"
    grabar || return 1
    sleep 1
    comprobar_desvio
    sleep 4
    detener_y_esperar
    comprobar_todo_devuelto "tras detener" "$PRIMEROS"
    detener_sonidos
    oir
    read -r rec_clip rec_otro rec_n <<<"$(niveles "$GRABACION")"
    read -r mon_clip mon_otro mon_n <<<"$(niveles "$FLUJO_CARPETA/usuario.wav")"
    visto "grabación: tono del clip $rec_clip en $rec_n cuartos, otro tono $rec_otro como mucho"
    visto "salida del usuario: tono del clip $mon_clip en $mon_n cuartos, otro tono $mon_otro"
    [ "$rec_otro" -lt 300 ] || fallo "el otro programa suena en la grabación ($rec_otro)"
    [ "$mon_otro" -gt 1000 ] || fallo "el otro programa no sonó en la salida del usuario ($mon_otro)"
    [ "$mon_n" -ge 8 ] || fallo "la salida del usuario no recibió el clip ($mon_n cuartos)"
    # Once: the clip's level in the recording is the one the user's output got, not twice it.
    awk -v r="$rec_clip" -v m="$mon_clip" 'BEGIN { exit !(m > 0 && r / m > 0.7 && r / m < 1.4) }' ||
        fallo "el nivel del clip en la grabación ($rec_clip) no es el de una copia ($mon_clip)"
    flujo_pulsar cerrar
    flujo_esperar_fin "$FLUJO_PID_PROGRAMA" 90 || fallo "el programa no terminó"
    FLUJO_PID_PROGRAMA=""
    comprobar_todo_devuelto "tras cerrar"
}

caso_muerte() {
    PRIMEROS=$(silencios_obs | tr '\n' ' ')
    grabar || return 1
    sleep 2
    comprobar_desvio
    kill -KILL "$FLUJO_PID_PROGRAMA"
    wait "$FLUJO_PID_PROGRAMA" 2>/dev/null
    FLUJO_PID_PROGRAMA=""
    [ "$(modulos_nuestros)" -gt 0 ] || fallo "matado el programa, no quedó nada que limpiar"
    visto "programa matado mientras graba: $(modulos_nuestros) módulo(s) nuestros cargados"
    mv "$FLUJO_CARPETA/panel.txt" "$FLUJO_CARPETA/panel_primero.txt"
    flujo_iniciar_panel "$1" || { fallo "sin segundo panel"; return 1; }
    esperar_prefijo " Sonido: se deshizo lo que dejó una ejecución anterior (módulos: 2, flujos: " 30 ||
        fallo "el nuevo inicio no dijo que limpió: $(grep Sonido "$FLUJO_CARPETA/panel.txt")"
    visto "$(grep -m1 ' Sonido: se deshizo' "$FLUJO_CARPETA/panel.txt")"
    comprobar_todo_devuelto "tras el nuevo inicio" "$PRIMEROS"
    detener_sonidos
}

sin_escritorio() {
    local coleccion
    coleccion=$(ls "$XDG_CONFIG_HOME"/obs-studio/basic/scenes/*.json 2>/dev/null | head -n1)
    [ -n "$coleccion" ] || { fallo "OBS no dejó colección de escenas"; return 1; }
    jq 'del(.DesktopAudioDevice1, .DesktopAudioDevice2)' "$coleccion" >"$coleccion.nuevo" &&
        mv "$coleccion.nuevo" "$coleccion"
    visto "colección de escenas sin Desktop Audio global"
}

caso_sin_escritorio() {
    local especiales
    especiales=$(flujo_peticion GetSpecialInputs)
    [ "$(jq -r .desktop1 <<<"$especiales")" = null ] || fallo "OBS aún tiene Desktop Audio: $especiales"
    grabar || return 1
    sleep 5
    detener_y_esperar
    detener_sonidos
    oir
}

mezcla_obs() {
    local ajustes="$XDG_CONFIG_HOME/TamborelCore/configuracion_tamborel.json"
    jq '.sonido_grabacion = "obs"' "$ajustes" >"$ajustes.nuevo" && mv "$ajustes.nuevo" "$ajustes"
    visto "configuración: $(jq -c . "$ajustes" | sed 's/"contraseña_tamborel":"[^"]*"/…/')"
    # One copy of each sound in OBS's own mix: the bed's microphone hears the user's output a
    # moment after Desktop Audio does, and two copies of one tone a fraction of its period apart
    # add up to anything between nothing and twice the tone. Silent here, so Mic/Aux (OBS's
    # default input) adds nothing.
    pactl load-module module-null-source source_name=silencio >/dev/null &&
        pactl set-default-source silencio || { fallo "sin fuente silenciosa"; return 1; }
}

caso_mezcla_obs() {
    grabar || return 1
    sleep 5
    detener_y_esperar
    detener_sonidos
    read -r rec_clip rec_otro rec_n <<<"$(niveles "$GRABACION")"
    visto "grabación: tono del clip $rec_clip en $rec_n cuartos, otro tono $rec_otro"
    [ "$rec_otro" -gt 1000 ] || fallo "con la mezcla de OBS falta el otro programa ($rec_otro)"
    [ "$rec_n" -ge 8 ] || fallo "con la mezcla de OBS falta el clip ($rec_n cuartos)"
    [ "$(modulos_nuestros)" = 0 ] || fallo "con la mezcla de OBS se cargaron módulos nuestros"
}

dentro() {
    local programa="$1" caso="$2" estado
    trap 'detener_sonidos; flujo_detener_todo; [ -n "${FLUJO_CONSERVAR:-}" ] || rm -rf "$FLUJO_CARPETA"' EXIT
    FLUJO_IDIOMA=es_ES.UTF-8
    unset LC_ALL LC_MESSAGES QT_QPA_PLATFORM WAYLAND_DISPLAY
    flujo_preparar "$(mktemp -d /tmp/tamborel-sonido.XXXXXX)" || { fallo "preparación"; return 1; }
    # A microphone that hears the user's output, as one in the room hears the speakers: OBS's
    # first start makes its Mic/Aux of the default input.
    pactl load-module module-remap-source master="$USUARIO.monitor" source_name=microfono >/dev/null &&
        pactl set-default-source microfono || { fallo "sin micrófono"; return 1; }
    flujo_primera_configuracion "$programa" || { fallo "la primera configuración falló"; return 1; }
    # What a case changes while OBS is closed.
    if declare -F "$caso" >/dev/null; then "$caso" || return 1; fi
    otro_programa || { fallo "sin el otro programa"; return 1; }
    flujo_abrir_pip en-US || { fallo "sin ventana PiP"; return 1; }
    flujo_iniciar_panel "$programa" || { fallo "sin panel"; flujo_mostrar_salida; return 1; }
    esperar_prefijo " Confirmado PiP (" 30 || fallo "el escáner no confirmó la ventana PiP"
    "caso_$caso" "$programa"
    estado=$?
    [ "$FALLOS" -eq 0 ] || { flujo_mostrar_salida; grep -h Sonido "$FLUJO_CARPETA"/panel*.txt >&2; }
    [ "$estado" -eq 0 ] || [ "$FALLOS" -gt 0 ] || FALLOS=1
    return "$FALLOS"
}

if [ "${1:-}" = _dentro ]; then
    shift
    dentro "$@"
    exit $?
fi

USO="uso: $0 PROGRAMA navegador|muerte|sin_escritorio|mezcla_obs"
[ $# -eq 2 ] || { echo "$USO" >&2; exit 2; }
case "$2" in navegador | muerte | sin_escritorio | mezcla_obs) ;; *) echo "$USO" >&2; exit 2 ;; esac
propia=0
if [ -z "${DISPLAY:-}" ]; then
    pantalla_iniciar 1920 1080 || exit 1
    propia=1
fi
pantalla_aislada bash "$(realpath "$0")" _dentro "$(realpath "$1")" "$2"
estado=$?
[ $propia = 1 ] && pantalla_detener
exit $estado

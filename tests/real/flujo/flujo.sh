#!/usr/bin/env bash
# The whole flow of the program on a real desktop, as pieces that the watchable run
# (scripts/demostracion.sh) and the end-to-end close test (tests/real/flujo/) share, so that
# the two cannot drift apart. Source it from bash; it sources the test bed (banco_obs.sh,
# pantalla.sh) for the display, the seeded OBS configuration and the PID namespace.
#
#   flujo_aislar ORDEN...         ORDEN in a PID namespace of its own, also for a user who is
#                                 not root.
#   flujo_preparar CARPETA        A throw-away HOME seeded as a user who started OBS once
#                                 (server off, as OBS 29 leaves it), a stand-in `chrome` for the
#                                 configuration video, the clip and its page. Exports HOME and
#                                 XDG_CONFIG_HOME; sets FLUJO_CARPETA.
#   flujo_abrir_pip               Chromium on the page, then a real click that opens the PiP
#                                 window; sets FLUJO_PID_CHROMIUM, FLUJO_VENTANA_PIP.
#   flujo_primera_configuracion PROGRAMA   The first start: confirms the information box with
#                                 a key press and waits for the end; returns its exit status.
#   flujo_iniciar_panel PROGRAMA  The next start, up to the panel; sets FLUJO_PID_PROGRAMA and
#                                 FLUJO_VENTANA_PANEL.
#   flujo_esperar_geometria VENTANA GEOMETRIA SEGUNDOS   Waits for WxH+X+Y.
#   flujo_escribir_limite H M S, flujo_pulsar BOTON      The panel's fields and buttons.
#   flujo_grabacion               The newest recording OBS has written into HOME.
#   flujo_esperar_fin PID SEGUNDOS   Waits for a child to end; FLUJO_ESTADO is its status.
#   flujo_detener_todo            Stops, by pid, everything started here and the OBS that the
#                                 program launched (only this namespace's processes are seen).
# Every wait gives up after its limit and returns non-zero; nothing here sleeps for a fixed
# time where a condition can be watched instead.

FLUJO_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../banco_obs.sh
source "$FLUJO_DIR/../banco_obs.sh"

FLUJO_CARPETA=""
FLUJO_PID_CHROMIUM=""
FLUJO_PID_PROGRAMA=""
FLUJO_VENTANA_PIP=""
FLUJO_VENTANA_PANEL=""
FLUJO_TITULO_PAGINA="tamborel-clip"
# Matched without its one non-ASCII letter: xdotool reads titles in the locale it runs in.
FLUJO_TITULO_PANEL="Grabaci.+n OBS"
FLUJO_TITULO_PIP="Picture in picture"

# Where the panel's widgets sit, in the panel's own 600x85 window (see resources/ayuda/panel_*.png).
declare -A FLUJO_BOTONES=([hh]="120 42" [mm]="165 42" [ss]="210 42" [grabar]="295 42"
                          [cerrar]="557 42")

flujo_aviso() { echo "flujo: $*" >&2; }

# ORDER in a PID namespace of its own (see pantalla_aislada); a user who is not root gets one
# inside a user namespace of their own, keeping their user id.
flujo_aislar() {
    if [ "$(id -u)" -eq 0 ]; then
        pantalla_aislada "$@"
    else
        unshare --user --map-current-user --fork --pid --mount-proc --kill-child -- "$@"
    fi
}

# Stops one process by pid: TERM, then KILL after 5 s; waits for it when it is our child.
flujo_detener() {
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

# Pids of this namespace's processes whose executable is PATH.
flujo_pids_de() {
    local e
    for e in /proc/[0-9]*/exe; do
        [ "$(readlink "$e" 2>/dev/null)" = "$1" ] && basename "$(dirname "$e")"
    done
    return 0
}

flujo_detener_todo() {
    flujo_detener "$FLUJO_PID_PROGRAMA"
    flujo_detener "$FLUJO_PID_CHROMIUM"
    local pid
    for pid in $(flujo_pids_de "$(readlink -f "$(command -v obs)")"); do flujo_detener "$pid"; done
    FLUJO_PID_PROGRAMA=""
    FLUJO_PID_CHROMIUM=""
}

# The id of the first visible window whose name matches PATTERN, within SECONDS; gives up early
# when PID (if given) has ended.
flujo_esperar_ventana() {
    local patron="$1" segundos="$2" pid="${3:-}" i id
    for ((i = 0; i < segundos * 4; i++)); do
        id=$(xdotool search --onlyvisible --name "$patron" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.25
    done
    return 1
}

flujo_existe_ventana() { xwininfo -id "$1" >/dev/null 2>&1; }

# WxH+X+Y of a window, as xdotool reads it (the client area in root coordinates).
flujo_geometria() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    echo "${WIDTH:-0}x${HEIGHT:-0}+${X:-0}+${Y:-0}"
}

flujo_esperar_geometria() {
    local ventana="$1" esperada="$2" segundos="$3" i
    for ((i = 0; i < segundos * 10; i++)); do
        [ "$(flujo_geometria "$ventana")" = "$esperada" ] && return 0
        sleep 0.1
    done
    return 1
}

# Waits for a child of this shell to end and sets FLUJO_ESTADO to its exit status; non-zero
# when it still runs after SECONDS. (Not in a $(...): only this shell can reap its children.)
FLUJO_ESTADO=""
flujo_esperar_fin() {
    local pid="$1" segundos="$2" i
    FLUJO_ESTADO=""
    for ((i = 0; i < segundos * 10; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            FLUJO_ESTADO=0
            wait "$pid" || FLUJO_ESTADO=$?
            return 0
        fi
        sleep 0.1
    done
    return 1
}

flujo_chromium_argumentos() {
    [ "$(id -u)" -eq 0 ] && echo --no-sandbox
    echo --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --disable-quic --disable-gpu --window-size=800,600 --window-position=0,0 \
        "--user-data-dir=$FLUJO_CARPETA/perfil-chromium" --autoplay-policy=no-user-gesture-required \
        --lang=en-US
}

# A ten-second test picture with a running clock, looped by the page.
flujo_hacer_clip() {
    local destino="$1"
    ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "testsrc=size=640x360:rate=25:duration=10" -c:v libvpx -b:v 1M "$destino"
}

flujo_escribir_pagina() {
    cat >"$1" <<EOF
<!doctype html><html><head><title>$FLUJO_TITULO_PAGINA</title></head>
<body style="margin:0;background:#223;height:100vh">
<video id="v" src="clip.webm" muted autoplay loop playsinline width="640" height="360"></video>
<script>
const v = document.getElementById('v');
// A real click is the user gesture that the browser asks for before it opens PiP.
document.addEventListener('click', () => v.requestPictureInPicture());
</script></body></html>
EOF
}

flujo_preparar() {
    FLUJO_CARPETA="$1"
    mkdir -p "$FLUJO_CARPETA/home" "$FLUJO_CARPETA/bin" "$FLUJO_CARPETA/pagina"
    banco_sembrar "$FLUJO_CARPETA/home"
    export HOME="$FLUJO_CARPETA/home" XDG_CONFIG_HOME="$FLUJO_CARPETA/home/.config"
    # The first start opens the configuration video in `chrome`; with the network closed a
    # real browser would only show an error page, and would stay open as one more browser
    # window for the scanner. The stand-in notes the address instead.
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$FLUJO_CARPETA/video_configuracion.txt" \
        >"$FLUJO_CARPETA/bin/chrome"
    chmod +x "$FLUJO_CARPETA/bin/chrome"
    flujo_hacer_clip "$FLUJO_CARPETA/pagina/clip.webm" || return 1
    flujo_escribir_pagina "$FLUJO_CARPETA/pagina/index.html"
}

flujo_abrir_pip() {
    # In English whatever the caller's locale: the PiP window's title is looked for, and OBS's
    # capture input names it so.
    # shellcheck disable=SC2046
    LANGUAGE=en_US chromium $(flujo_chromium_argumentos) "file://$FLUJO_CARPETA/pagina/index.html" \
        >"$FLUJO_CARPETA/chromium.txt" 2>&1 &
    FLUJO_PID_CHROMIUM=$!
    local pagina i
    pagina=$(flujo_esperar_ventana "^$FLUJO_TITULO_PAGINA" 60 "$FLUJO_PID_CHROMIUM") ||
        { flujo_aviso "Chromium no abrió la página"; return 1; }
    for ((i = 0; i < 20; i++)); do
        xdotool mousemove --window "$pagina" 320 180 click 1 2>/dev/null || true
        if FLUJO_VENTANA_PIP=$(flujo_esperar_ventana "^$FLUJO_TITULO_PIP\$" 2); then
            return 0
        fi
    done
    flujo_aviso "no se abrió la ventana PiP"
    return 1
}

# The program with the stand-in browser first on its PATH, in the locale FLUJO_IDIOMA (else the
# caller's); its lines in NAME.txt and NAME.err.
flujo_lanzar_programa() {
    local programa="$1" nombre="$2"
    PATH="$FLUJO_CARPETA/bin:$PATH" LIBGL_ALWAYS_SOFTWARE=1 LANG="${FLUJO_IDIOMA:-${LANG:-}}" \
        "$programa" \
        >"$FLUJO_CARPETA/$nombre.txt" 2>"$FLUJO_CARPETA/$nombre.err" &
    FLUJO_PID_PROGRAMA=$!
}

flujo_primera_configuracion() {
    local caja estado
    flujo_lanzar_programa "$1" primera
    caja=$(flujo_esperar_ventana '^Tamborel - ' 180 "$FLUJO_PID_PROGRAMA") || true
    if [ -n "$caja" ]; then
        sleep 1  # the box takes the key only once it has been mapped and focused
        xdotool windowactivate --sync "$caja" key Return 2>/dev/null || true
    else
        flujo_aviso "no apareció la caja de la primera configuración"
    fi
    if flujo_esperar_fin "$FLUJO_PID_PROGRAMA" 120; then
        estado=$FLUJO_ESTADO
    else
        flujo_aviso "la primera configuración no terminó"
        flujo_detener "$FLUJO_PID_PROGRAMA"
        estado=124
    fi
    FLUJO_PID_PROGRAMA=""
    return "$estado"
}

flujo_iniciar_panel() {
    flujo_lanzar_programa "$1" panel
    FLUJO_VENTANA_PANEL=$(flujo_esperar_ventana "^$FLUJO_TITULO_PANEL\$" 180 "$FLUJO_PID_PROGRAMA") ||
        { flujo_aviso "el panel no apareció"; return 1; }
}

flujo_pulsar() {
    # shellcheck disable=SC2086
    xdotool mousemove --window "$FLUJO_VENTANA_PANEL" ${FLUJO_BOTONES[$1]} click 1
}

flujo_escribir_limite() {
    local campo valor
    for campo in hh mm ss; do
        valor="$1"
        shift
        flujo_pulsar "$campo"
        xdotool key --clearmodifiers ctrl+a type "$valor"
    done
}

flujo_grabacion() {
    find "$HOME" -maxdepth 3 -name '*.mkv' -printf '%T@ %p\n' 2>/dev/null | sort -n |
        tail -n1 | cut -d' ' -f2-
}

flujo_esperar_grabacion() {
    local segundos="$1" i ruta
    for ((i = 0; i < segundos * 4; i++)); do
        ruta=$(flujo_grabacion)
        [ -n "$ruta" ] && [ "$(stat -c %s "$ruta")" -gt 0 ] && { echo "$ruta"; return 0; }
        sleep 0.25
    done
    return 1
}

# Seconds of a media file, as ffprobe reads them from its container.
flujo_duracion() {
    ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1" 2>/dev/null
}

# The program's diagnostic lines, for a failure report.
flujo_mostrar_salida() {
    local f
    for f in "$FLUJO_CARPETA"/{primera,panel}.txt; do
        [ -e "$f" ] || continue
        echo "--- $(basename "$f")" >&2
        grep -v '^info:\|^debug:\|^warning:\|^error:' "$f" | tail -n 40 >&2 || true
    done
}

#!/usr/bin/env bash
# The whole flow of the program on a real desktop, as pieces that the watchable run
# (scripts/demostracion.sh) and the end-to-end close test (tests/real/flujo/) share, so that
# the two cannot drift apart. Source it from bash; it sources the test bed (banco_obs.sh,
# pantalla.sh) for the display, the seeded OBS configuration and the namespaces.
#
#   flujo_aislar ORDEN...         ORDEN in PID and network namespaces of its own (see
#                                 pantalla_aislada), also for a user who is not root.
#   flujo_preparar CARPETA [nunca]   A throw-away HOME seeded as a user who started OBS once
#                                 (server off, as OBS 29 leaves it), or with `nunca` one where
#                                 OBS has never run (no OBS configuration at all), a runtime
#                                 folder with a sound server of its own (pantalla_sonido: what
#                                 the browser plays goes to its null sink, which OBS's desktop
#                                 audio records), a stand-in `chrome` for the configuration
#                                 video, the clip and its page. Exports HOME, XDG_CONFIG_HOME,
#                                 XDG_RUNTIME_DIR; sets FLUJO_CARPETA. Inside the namespaces.
#   flujo_abrir_pip [IDIOMA]      Chromium on the page, in IDIOMA (en-US by default; its window
#                                 titles are in it when its translations are installed), then a
#                                 real click that opens the PiP window; sets FLUJO_PID_CHROMIUM,
#                                 FLUJO_VENTANA_PAGINA, FLUJO_VENTANA_PIP and FLUJO_TITULO_PIP
#                                 (the PiP window's title, as Chromium wrote it).
#   flujo_pedir_pip               Another PiP window from the open page (a click once the page
#                                 stands still); sets FLUJO_VENTANA_PIP and FLUJO_TITULO_PIP.
#   flujo_ventana_pip             The PiP window of that Chromium, told by what a PiP window is.
#   flujo_primera_configuracion PROGRAMA   The first start: confirms the information box with
#                                 a key press and waits for the end; returns its exit status.
#                                 The program gets FLUJO_ENTORNO_PROGRAMA's NAME=value entries
#                                 over its environment, at every start.
#   flujo_iniciar_panel PROGRAMA  The next start, up to the panel; sets FLUJO_PID_PROGRAMA and
#                                 FLUJO_VENTANA_PANEL.
#   flujo_esperar_geometria VENTANA GEOMETRIA SEGUNDOS   Waits for WxH+X+Y.
#   flujo_esperar_quieta VENTANA SEGUNDOS   Waits until the window keeps its place and size.
#   flujo_escribir_limite H M S, flujo_pulsar BOTON      The panel's fields and buttons.
#   flujo_grabacion               The newest recording OBS has written into HOME, whatever its
#                                 container.
#   flujo_ver_clip GRABACION      Whether the recording shows the clip: sampled frames read
#                                 back with ffmpeg, their colours where the fitted capture fills
#                                 the canvas; prints what it saw (FLUJO_VISTO holds that line).
#   flujo_oir_clip GRABACION      Whether the recording's audio track holds the clip's tones in
#                                 their order: quarter seconds read back with ffmpeg, each named
#                                 by the tone that fills it; prints what it heard (FLUJO_OIDO).
#   flujo_clave                   The program's password: from its own settings file, else from
#                                 where the running OBS version reads its server's.
#   flujo_peticion TIPO [DATOS]   One obs-websocket request to the running OBS, with the
#                                 password the program wrote; prints responseData (JSON).
#   flujo_ancho_captura           The width OBS reports for the capture source (0: no picture).
#   flujo_conservar MOTIVO        A window or a port that did not come: keeps OBS's log and a
#                                 screenshot, and prints their paths (banco_conservar).
#   flujo_esperar_fin PID SEGUNDOS   Waits for a child to end; FLUJO_ESTADO is its status.
#   flujo_detener_todo            Stops, by pid, everything started here (the sound server too)
#                                 and the OBS that the program launched (only this namespace's
#                                 processes are seen), each by its pid.
# Every wait gives up after its limit and returns non-zero; nothing here sleeps for a fixed
# time where a condition can be watched instead. OBS gets the EGL test library of
# tests/real/egl/ preloaded (TAMBOREL_EGL_PIXMAP, passed on to the program, which launches OBS)
# so that its window capture has a picture on a machine without a GPU; FLUJO_PETICION names
# the request helper (tests/real/flujo/peticion_obs.cpp).

FLUJO_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../banco_obs.sh
source "$FLUJO_DIR/../banco_obs.sh"

FLUJO_CARPETA=""
FLUJO_PID_CHROMIUM=""
FLUJO_PID_PROGRAMA=""
FLUJO_VENTANA_PIP=""
FLUJO_VENTANA_PAGINA=""
FLUJO_VENTANA_PANEL=""
FLUJO_EGL="${TAMBOREL_EGL_PIXMAP:-}"
FLUJO_PETICION="${FLUJO_PETICION:-}"
FLUJO_VISTO=""
FLUJO_OIDO=""
FLUJO_TITULO_PAGINA="tamborel-clip"
# Matched without its one non-ASCII letter: xdotool reads titles in the locale it runs in.
FLUJO_TITULO_PANEL="Grabaci.+n OBS"
FLUJO_TITULO_PIP=""

# Where the panel's widgets sit, in the panel's own 600x85 window (see resources/ayuda/panel_*.png).
declare -A FLUJO_BOTONES=([hh]="120 42" [mm]="165 42" [ss]="210 42" [grabar]="295 42"
                          [cerrar]="557 42")

flujo_aviso() { echo "flujo: $*" >&2; }

# ORDER in PID and network namespaces of its own (see pantalla_aislada); a user who is not
# root gets them inside a user namespace of their own, keeping their user id.
flujo_aislar() {
    if [ "$(id -u)" -eq 0 ]; then
        pantalla_aislada "$@"
    else
        unshare --user --map-current-user --fork --pid --mount-proc --net --kill-child -- \
            bash -c "$_PANTALLA_RED" flujo_aislar "$@"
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

flujo_detener_todo() {
    flujo_detener "$FLUJO_PID_PROGRAMA"
    flujo_detener "$FLUJO_PID_CHROMIUM"
    local pid
    for pid in $(banco_pids_obs); do flujo_detener "$pid"; done
    FLUJO_PID_PROGRAMA=""
    FLUJO_PID_CHROMIUM=""
    pantalla_sonido_detener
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

# Waits, up to SECONDS, until a window has kept one place and size for half a second: a click
# goes where it was aimed only on a window that stands still (the scanner may be moving it).
flujo_esperar_quieta() {
    local ventana="$1" segundos="$2" i antes ahora quieta=0
    antes=$(flujo_geometria "$ventana")
    for ((i = 0; i < segundos * 10; i++)); do
        sleep 0.1
        ahora=$(flujo_geometria "$ventana")
        if [ "$ahora" = "$antes" ] && [ "$ahora" != 0x0+0+0 ]; then
            quieta=$((quieta + 1))
            [ $quieta -ge 5 ] && return 0
        else
            quieta=0
            antes="$ahora"
        fi
    done
    return 1
}

flujo_conservar() { banco_conservar "$1" "$HOME"; }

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

# Chromium's arguments in the language IDIOMA ("en-US", "es"). On Linux Chromium takes its
# language from LANGUAGE (then LC_ALL, LANG) and ignores --lang, which counts elsewhere: the
# caller sets both (see flujo_abrir_pip).
flujo_chromium_argumentos() {
    [ "$(id -u)" -eq 0 ] && echo --no-sandbox
    echo --no-first-run --disable-background-networking --disable-component-update \
        --disable-sync --disable-quic --disable-gpu --window-size=800,600 --window-position=0,0 \
        "--user-data-dir=$FLUJO_CARPETA/perfil-chromium" --autoplay-policy=no-user-gesture-required \
        "--lang=$1"
}

# The clip, one solid colour and one tone a second in this order (name:colour:hertz), looped by
# the page, so that a recording can be read back and told apart from black, from the page and
# from a still frame, and its sound from silence and from a stuck tone. The tones are whole
# multiples of 4 Hz (a quarter second holds whole periods of each) and none is a multiple of
# another.
FLUJO_COLORES_CLIP=(rojo:ff0000:352 amarillo:ffff00:452 verde:00ff00:572 cian:00ffff:732
                    azul:0000ff:932 magenta:ff00ff:1192)
# The page around the video, and the other colours a wrong capture would show.
FLUJO_COLORES_OTROS=(gris:808080 negro:000000 blanco:ffffff)
FLUJO_COLOR_PAGINA=808080

flujo_hacer_clip() {
    local destino="$1" entradas=() enlaces="" c nombre color tono n=0
    for c in "${FLUJO_COLORES_CLIP[@]}"; do
        IFS=: read -r nombre color tono <<<"$c"
        entradas+=(-f lavfi -i "color=c=0x$color:s=640x360:r=25:d=1"
                   -f lavfi -i "sine=frequency=$tono:sample_rate=48000:duration=1")
        enlaces+="[$((2 * n)):v][$((2 * n + 1)):a]"
        n=$((n + 1))
    done
    ffmpeg -nostdin -loglevel error -y "${entradas[@]}" \
        -filter_complex "${enlaces}concat=n=$n:v=1:a=1" -c:v libvpx -b:v 1M \
        -c:a libopus -b:a 96k "$destino"
}

flujo_escribir_pagina() {
    cat >"$1" <<EOF
<!doctype html><html><head><title>$FLUJO_TITULO_PAGINA</title></head>
<body style="margin:0;background:#$FLUJO_COLOR_PAGINA;height:100vh">
<video id="v" src="clip.webm" autoplay loop playsinline width="640" height="360"></video>
<script>
const v = document.getElementById('v');
// A real click is the user gesture that the browser asks for before it opens PiP. Closing a
// PiP window pauses its video: a new one plays it again.
document.addEventListener('click', () => { v.play(); v.requestPictureInPicture(); });
</script></body></html>
EOF
}

flujo_preparar() {
    FLUJO_CARPETA="$1"
    mkdir -p "$FLUJO_CARPETA/home" "$FLUJO_CARPETA/bin" "$FLUJO_CARPETA/pagina"
    mkdir -m 700 "$FLUJO_CARPETA/run"
    [ "${2:-}" = nunca ] || banco_sembrar "$FLUJO_CARPETA/home"
    # The program's single-instance lock lives in the runtime folder: one of its own, so that a
    # program running elsewhere on this machine is not taken for this one.
    export HOME="$FLUJO_CARPETA/home" XDG_CONFIG_HOME="$FLUJO_CARPETA/home/.config" \
        XDG_RUNTIME_DIR="$FLUJO_CARPETA/run"
    # Before OBS's first start: OBS gives itself its desktop audio only when it finds an output
    # to record then.
    pantalla_sonido || return 1
    # The first start opens the configuration video in `chrome`; with the network closed a
    # real browser would only show an error page, and would stay open as one more browser
    # window for the scanner. The stand-in notes the address instead.
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$FLUJO_CARPETA/video_configuracion.txt" \
        >"$FLUJO_CARPETA/bin/chrome"
    chmod +x "$FLUJO_CARPETA/bin/chrome"
    flujo_hacer_clip "$FLUJO_CARPETA/pagina/clip.webm" || return 1
    flujo_escribir_pagina "$FLUJO_CARPETA/pagina/index.html"
}

# A click on the page where the PiP window, once fitted (1440x810 at 240,40), does not cover
# it, and where the pointer then rests off the PiP window (Chromium shows its controls over
# the video while the pointer is on it).
flujo_clic_pagina() {
    flujo_esperar_quieta "$FLUJO_VENTANA_PAGINA" 20 ||
        { flujo_conservar "la página no se queda quieta ($(flujo_geometria "$FLUJO_VENTANA_PAGINA"))"; return 1; }
    xdotool mousemove --window "$FLUJO_VENTANA_PAGINA" 100 300 click 1 2>/dev/null
}

# The PiP window of the Chromium started here, as the program tells one (see
# tests/real/comun/chromium_pip.h): mapped, its _NET_WM_PID the browser's, and neither WM_CLASS
# nor WM_WINDOW_ROLE (the browser's main windows carry both, its pop-ups a role). Never by its
# title, which is in the browser's language.
flujo_ventana_pip() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$FLUJO_PID_CHROMIUM" 2>/dev/null); do
        if [ "$(xprop -id "$id" WM_CLASS WM_WINDOW_ROLE 2>/dev/null | grep -c 'not found')" = 2 ]
        then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# Clicks the page until a PiP window shows (the first clicks may come before the video can go
# into PiP); each click only once the page stands still.
flujo_pedir_pip() {
    local i j
    for ((i = 0; i < 20; i++)); do
        flujo_clic_pagina || return 1
        for ((j = 0; j < 8; j++)); do
            if FLUJO_VENTANA_PIP=$(flujo_ventana_pip); then
                FLUJO_TITULO_PIP=$(xdotool getwindowname "$FLUJO_VENTANA_PIP" 2>/dev/null)
                return 0
            fi
            sleep 0.25
        done
    done
    flujo_conservar "no se abrió la ventana PiP"
    return 1
}

flujo_abrir_pip() {
    local idioma="${1:-en-US}"
    # Without the EGL library: it is OBS's.
    # shellcheck disable=SC2046
    env -u LD_PRELOAD LANGUAGE="${idioma//-/_}" chromium $(flujo_chromium_argumentos "$idioma") \
        "file://$FLUJO_CARPETA/pagina/index.html" >"$FLUJO_CARPETA/chromium.txt" 2>&1 &
    FLUJO_PID_CHROMIUM=$!
    FLUJO_VENTANA_PAGINA=$(flujo_esperar_ventana "^$FLUJO_TITULO_PAGINA" 60 "$FLUJO_PID_CHROMIUM") ||
        { flujo_conservar "Chromium no abrió la página"; return 1; }
    flujo_pedir_pip
}

# The program with the stand-in browser first on its PATH, in the locale FLUJO_IDIOMA (else the
# caller's); its lines in NAME.txt and NAME.err.
# With the EGL library in LD_PRELOAD, which the program passes on to the OBS it launches.
FLUJO_ENTORNO_PROGRAMA=()
flujo_lanzar_programa() {
    local programa="$1" nombre="$2" precarga=()
    [ -z "$FLUJO_EGL" ] || precarga=("LD_PRELOAD=$FLUJO_EGL")
    env PATH="$FLUJO_CARPETA/bin:$PATH" LIBGL_ALWAYS_SOFTWARE=1 \
        LANG="${FLUJO_IDIOMA:-${LANG:-}}" "${precarga[@]}" "${FLUJO_ENTORNO_PROGRAMA[@]}" \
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
        flujo_conservar "no apareció la caja de la primera configuración"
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
        { flujo_conservar "el panel no apareció"; return 1; }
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

# Of any container OBS writes: Matroska up to 31, Hybrid MP4 from 32, or what a profile asks.
flujo_grabacion() {
    find "$HOME" -maxdepth 3 \( -name '*.mkv' -o -name '*.mp4' -o -name '*.mov' -o -name '*.flv' \
        -o -name '*.ts' -o -name '*.m4v' \) -printf '%T@ %p\n' 2>/dev/null | sort -n |
        tail -n1 | cut -d' ' -f2-
}

# The newest recording once it is being written to (one other than ANTERIOR, when given).
flujo_esperar_grabacion() {
    local segundos="$1" anterior="${2:-}" i ruta
    for ((i = 0; i < segundos * 4; i++)); do
        ruta=$(flujo_grabacion)
        [ -n "$ruta" ] && [ "$ruta" != "$anterior" ] && [ "$(stat -c %s "$ruta")" -gt 0 ] &&
            { echo "$ruta"; return 0; }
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

# What flujo_ver_clip and flujo_oir_clip share in awk. cambio(a, b, ciclo, holgura): a change
# from the clip's entry a to b (their places in orden[], of `ciclo` entries) is direct when b is
# a's next; when up to `holgura` entries may have been lost on the way (a stalled player, a
# gap in the sound) b may lie that many further on (counted in perdidos); anything else is out
# of order (saltos). veredicto(bien, asi, cuenta, lecturas, perdida): the one line they end
# with, "ASÍ: CUENTA: LECTURAS", with the losses and what was out of order, or "NO ASÍ: ...";
# the exit status 0 when `bien` holds, with no change out of order and at least one direct.
FLUJO_AWK_COMUN='
        function cambio(a, b, ciclo, holgura,    paso) {
            paso = (orden[b] - orden[a] + ciclo) % ciclo
            if (paso == 1) directos++
            else if (paso >= 1 && paso <= holgura + 1) perdidos++
            else saltos = saltos " " a ">" b
        }
        function veredicto(bien, asi, cuenta, lecturas, perdida) {
            bien = bien && saltos == "" && directos >= 1
            printf "%s: %s: %s", bien ? asi : "NO " asi, cuenta, lecturas
            if (perdidos) printf "; %d %s", perdidos, perdida
            if (saltos != "") printf "; fuera de orden:%s", saltos
            printf "\n"
            exit bien ? 0 : 1
        }'

# Reads the recording back as RGB frames, four a second, each shrunk to 16x9 cells (a cell is
# the mean of a 1/16 x 1/9 block of the canvas), and names each frame's colour by the cells
# inside the outer ring: there the fitted capture (the PiP window less 3 px a side, scaled to
# the canvas) covers the canvas whatever the rounding at its edges. A frame is a colour when
# nine cells in ten are nearest to it, within 100 on every channel; else "mezcla".
# The recording shows the clip when four frames in five are clip colours, at least two of them,
# and each change of colour goes to the clip's next one: not black, not the page, not a still
# frame of the clip, not the clip backwards. A loaded machine may stall the browser's player,
# which then holds a colour and catches up: after a colour held for r frames, more than the
# five a one-second colour may take, the next colour may lie up to (r - 5 + 3) / 4 colours
# further on, never behind; at least one change must be a direct one. Prints the frames'
# colours in one line, also kept in FLUJO_VISTO.
flujo_ver_clip() {
    local grabacion="$1" paleta="" c h tipo
    for c in "${FLUJO_COLORES_CLIP[@]}" - "${FLUJO_COLORES_OTROS[@]}"; do
        [ "$c" = - ] && { tipo=otro; continue; }
        h=$(cut -d: -f2 <<<"$c")
        paleta+="${c%%:*}:$((16#${h:0:2})):$((16#${h:2:2})):$((16#${h:4:2})):${tipo:-clip} "
    done
    FLUJO_VISTO=$(ffmpeg -nostdin -v error -i "$grabacion" \
            -vf "fps=4,scale=16:9:flags=area,format=rgb24" -f rawvideo - 2>/dev/null |
        od -An -v -tu1 -w432 |
        awk -v paleta="$paleta" '
        BEGIN {
            n = split(paleta, p, " ")
            for (i = 1; i <= n; i++) {
                split(p[i], q, ":")
                nombre[i] = q[1]; r[i] = q[2]; g[i] = q[3]; b[i] = q[4]
                if (q[5] == "clip") { orden[q[1]] = ++nclip; porden[nclip] = q[1] }
            }
        }
        function abs(x) { return x < 0 ? -x : x }
        function max3(a, b, c) { return a > b ? (a > c ? a : c) : (b > c ? b : c) }
        NF == 432 {
            delete votos
            celdas = 0
            for (fila = 1; fila <= 7; fila++) for (col = 1; col <= 14; col++) {
                k = (fila * 16 + col) * 3
                R = $(k + 1); G = $(k + 2); B = $(k + 3)
                mejor = "otro"; dmejor = 101
                for (i = 1; i <= n; i++) {
                    d = max3(abs(R - r[i]), abs(G - g[i]), abs(B - b[i]))
                    if (d < dmejor) { dmejor = d; mejor = nombre[i] }
                }
                votos[mejor]++
                celdas++
            }
            color = "mezcla"
            for (v in votos) if (votos[v] * 10 >= celdas * 9) color = v
            total++
            cuenta[color]++
            linea = linea (total > 1 ? " " : "") color
            if (color in orden) {
                enclip++
                if (anterior != "" && color != anterior) {
                    cambio(anterior, color, nclip, racha > 5 ? int((racha - 5 + 3) / 4) : 0)
                    racha = 0
                }
                racha++
                if (!(color in vistos)) { vistos[color] = 1; distintos++ }
                anterior = color
            }
        }
        END {
            if (total == 0) { print "NO muestra el clip: sin fotogramas legibles"; exit 1 }
            veredicto(enclip * 5 >= total * 4 && distintos >= 2, "muestra el clip",
                      total " fotogramas (4 por segundo)", linea, "parón(es) del vídeo")
        }'"$FLUJO_AWK_COMUN")
    local estado=$?
    echo "$FLUJO_VISTO"
    return $estado
}

# Reads the recording's first audio track back as 8 kHz mono, in quarter seconds (2000
# samples: whole periods of every tone of the clip), and names each quarter: "silencio" below
# an RMS of 100 (of 32767), the clip's colour whose tone carries nine tenths of its energy
# (Goertzel's filter at that tone's frequency), else "mezcla" (two tones, at a change of
# colour). The recording holds the clip's sound when at least half the quarters are tones, at
# least two of them, and each change of tone goes to the clip's next one: not silence, not a
# stuck tone, not noise, not the clip backwards. A loaded machine may drop a stretch of sound on
# its way (the browser's stream running dry, OBS catching up): past a gap of g quarters that
# are no tone (one is only a change of colour) the next tone may lie up to (g + 3) / 4 tones
# further on, never behind; at least one change must be a direct one. Prints the quarters in
# one line, also kept in FLUJO_OIDO.
flujo_oir_clip() {
    local grabacion="$1" tonos="" c nombre color tono
    for c in "${FLUJO_COLORES_CLIP[@]}"; do
        IFS=: read -r nombre color tono <<<"$c"
        tonos+="$nombre:$tono "
    done
    FLUJO_OIDO=$(ffmpeg -nostdin -v error -i "$grabacion" -map 0:a:0 -ac 1 -ar 8000 \
            -f s16le - 2>/dev/null |
        od -An -v -td2 -w4000 |
        awk -v tonos="$tonos" '
        BEGIN {
            n = split(tonos, t, " ")
            pi = atan2(0, -1)
            for (i = 1; i <= n; i++) {
                split(t[i], q, ":")
                nombre[i] = q[1]; coef[i] = 2 * cos(2 * pi * q[2] / 8000)
                orden[q[1]] = i
            }
        }
        NF == 2000 {
            e = 0
            for (k = 1; k <= NF; k++) e += $k * $k
            cuarto = "mezcla"
            if (e / NF < 100 * 100) cuarto = "silencio"
            else for (i = 1; i <= n; i++) {
                s1 = 0; s2 = 0; c = coef[i]
                for (k = 1; k <= NF; k++) { s0 = $k + c * s1 - s2; s2 = s1; s1 = s0 }
                # The share of the energy at this frequency: 1 for a pure tone there.
                if (2 * (s1 * s1 + s2 * s2 - c * s1 * s2) / (NF * e) >= 0.9) cuarto = nombre[i]
            }
            total++
            linea = linea (total > 1 ? " " : "") cuarto
            if (cuarto in orden) {
                entonos++
                if (anterior != "" && cuarto != anterior)
                    cambio(anterior, cuarto, n, hueco > 1 ? int((hueco + 3) / 4) : 0)
                if (!(cuarto in oidos)) { oidos[cuarto] = 1; distintos++ }
                anterior = cuarto
                hueco = 0
            } else hueco++
        }
        END {
            if (total == 0) { print "NO suena el clip: sin sonido legible"; exit 1 }
            veredicto(entonos * 2 >= total && distintos >= 2, "suena el clip",
                      total " cuartos de segundo", linea, "corte(s) del sonido")
        }'"$FLUJO_AWK_COMUN")
    local estado=$?
    echo "$FLUJO_OIDO"
    return $estado
}

# The password the program keeps in its own settings file; else the one OBS's server reads, in
# the file its version reads it from (OBS 30.2 and later empty global.ini's section).
flujo_clave() {
    local clave
    clave=$(jq -r '.["contraseña_tamborel"] // empty' \
        "$XDG_CONFIG_HOME/TamborelCore/configuracion_tamborel.json" 2>/dev/null)
    [ -n "$clave" ] || clave=$(banco_clave_servidor)
    echo "$clave"
}

# One request to the running OBS through the helper, with the password that the program wrote
# into OBS's settings; prints responseData as JSON.
flujo_peticion() {
    [ -n "$FLUJO_PETICION" ] || { echo "flujo: sin el programa de peticiones" >&2; return 1; }
    "$FLUJO_PETICION" "$(flujo_clave)" "$@"
}

FLUJO_ESCENA="Escena_tamborel"
FLUJO_FUENTE="Captura de ventana tamborel"

# The width OBS gives the capture source in the program's scene: 0 while the capture has no
# picture (OBS itself sees nothing, whatever the recording's frames).
flujo_ancho_captura() {
    flujo_peticion GetSceneItemList "{\"sceneName\":\"$FLUJO_ESCENA\"}" |
        jq -e --arg f "$FLUJO_FUENTE" \
            '[.sceneItems[] | select(.sourceName == $f) | .sceneItemTransform.sourceWidth][0] // empty | floor'
}


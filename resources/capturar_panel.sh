#!/usr/bin/env bash
# Takes the screenshots of the real panel that the help documents show: the program is run
# twice per language against a real OBS Studio on a throw-away desktop (tests/real/banco_obs.sh:
# Xvfb + openbox, a seeded OBS configuration, a PID namespace of its own). The first run is
# the first configuration (its information box is confirmed with Enter); the second brings up
# the panel, which is shot once its record icon has been refreshed.
#   resources/capturar_panel.sh [program [folder]]
# The program defaults to build/normal/app/tamborel; panel_es.png and panel_en.png are written
# to the folder, by default resources/ayuda/, where the help pages take them from.
set -euo pipefail
cd "$(dirname "$0")/.."

esperar_ventana() {  # title pattern, pid that must stay alive, seconds
    local i id
    for ((i = 0; i < $3 * 4; i++)); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.25
    done
    return 1
}

detener() {  # pid: TERM, then KILL, waited for
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The pictures show the panel as a composing desktop shows it (Windows always composes): its
# grey box with rounded corners (radius 12), everything outside made clear. The box is what
# is not the black of a clear margin; without a compositor the panel fills its whole frame
# with its own grey instead, and the box is the frame.
recortar_margen() {
    local caja x y w h
    if [ "$(convert "$1" -format '%[fx:p{0,0}.r+p{0,0}.g+p{0,0}.b<0.1]' info:)" = 1 ]; then
        caja=$(convert "$1" -fuzz 10% -fill none -draw 'color 0,0 floodfill' -format '%@' info:)
    else
        caja=$(convert "$1" -format '%wx%h+0+0' info:)
    fi
    IFS='x+' read -r w h x y <<<"$caja"
    convert "$1" -alpha off \( +clone -fill black -colorize 100 -fill white \
        -draw "roundrectangle $x,$y $((x + w - 1)),$((y + h - 1)) 12,12" -alpha off \) \
        -compose CopyOpacity -composite "$1"
}

# Inside the bed: HOME seeded, DISPLAY ours, everything started here ends with the namespace.
dentro() {
    local programa="$1" locale="$2" salida="$3" registro pid id
    registro=$(mktemp -d)
    export LANG=C.UTF-8 LC_MESSAGES="$locale" LIBGL_ALWAYS_SOFTWARE=1
    "$programa" >"$registro/primera.txt" 2>&1 &
    pid=$!
    if id=$(esperar_ventana '^Tamborel - ' "$pid" 180); then
        sleep 1
        xdotool windowactivate --sync "$id" key Return || true
    fi
    for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    detener "$pid"
    "$programa" >"$registro/panel.txt" 2>&1 &
    pid=$!
    if ! id=$(esperar_ventana '^(Grabaci.+n OBS|OBS Recording)$' "$pid" 180); then
        echo "capturar_panel.sh: no panel came up; windows on the display:" >&2
        for id in $(xdotool search --name '.' 2>/dev/null); do
            echo "  $id $(xdotool getwindowname "$id" 2>/dev/null)" >&2
        done
        echo "The program wrote:" >&2
        grep -v '^info:\|^debug:\|dbus' "$registro"/*.txt >&2 || true
        detener "$pid"
        return 1
    fi
    sleep 3
    import -window "$id" "png:$salida"
    recortar_margen "$salida"
    detener "$pid"
    rm -rf "$registro"
}

if [ "${1:-}" = _dentro ]; then
    shift
    dentro "$@"
    exit $?
fi

programa=$(realpath "${1:-build/normal/app/tamborel}")
carpeta=$(realpath "${2:-resources/ayuda}")
for par in es:es_MX en:en_US; do
    idioma=${par%%:*}
    salida="$carpeta/panel_$idioma.png"
    tests/real/banco_obs.sh sembrar bash "$PWD/resources/capturar_panel.sh" _dentro \
        "$programa" "${par#*:}" "$salida"
    echo "$salida"
done

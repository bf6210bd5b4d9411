#!/usr/bin/env bash
# The Wayland bed: the program's tests on a real Wayland desktop, from the Debian sid root that
# scripts/raiz_debian.sh makes of scripts/paquetes/raices/wayland.txt (cached machine-wide, so
# only the first run on a machine pays for it): a session bus and headless sway (wlroots'
# headless back end, its pixman renderer, one 1920x1080 output, no borders, so that a window's
# frame is its picture), in PID, network and mount namespaces of their own, with a runtime
# folder of their own. The test runs on the host with WAYLAND_DISPLAY and SWAYSOCK pointing at
# that sway, and starts the root's programs through raiz_debian.sh ejecutar (the root and the
# script are named in TAMBOREL_RAIZ_WAYLAND and TAMBOREL_RAIZ_GUION). Everything is stopped by
# its pid when the test ends. Prints the root's set-up time and size, and sway's.
#
#   tests/real/wayland/cama_wayland.sh PROGRAMA [ARG...]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
guion="$repo/scripts/raiz_debian.sh"

# Seconds since the time $1 (date +%s.%N), to a tenth.
segundos_desde() { awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $1 }"; }

if [ "${1:-}" != --dentro ]; then
    [ "$(id -u)" -eq 0 ] || { echo "cama_wayland.sh: hace falta ser root" >&2; exit 1; }
    inicio=$(date +%s.%N)
    raiz=$(bash "$guion" sid "$repo/scripts/paquetes/raices/wayland.txt" raiz_wayland | tail -n 1)
    echo "cama_wayland.sh: raíz lista en $(segundos_desde "$inicio") s:" \
        "$(du -sh --apparent-size "$raiz" | cut -f1) en $raiz" >&2
    export TAMBOREL_RAIZ_GUION="$guion" TAMBOREL_RAIZ_WAYLAND="$raiz"
    exec unshare --pid --fork --mount-proc --net --mount --propagation private -- \
        bash "${BASH_SOURCE[0]}" --dentro "$@"
fi
shift

ip link set lo up
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK XDG_CURRENT_DESKTOP
XDG_RUNTIME_DIR=$(mktemp -d /tmp/tamborel-wayland.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
registro="$XDG_RUNTIME_DIR/registro"
mkdir -p "$registro"
pids=()
detener() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null || true; done
    rm -rf "$XDG_RUNTIME_DIR"
}
trap detener EXIT
en_raiz() { bash "$TAMBOREL_RAIZ_GUION" ejecutar "$TAMBOREL_RAIZ_WAYLAND" "$@"; }
# Waits up to $1 tenths of a second for the path $2 to exist.
esperar_ruta() {
    local i
    for ((i = 0; i < $1; i++)); do
        compgen -G "$2" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

inicio=$(date +%s.%N)
en_raiz dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    >"$registro/dbus.txt" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
esperar_ruta 300 "$XDG_RUNTIME_DIR/bus" || { cat "$registro/dbus.txt" >&2; exit 1; }

cat >"$XDG_RUNTIME_DIR/sway.conf" <<'FIN'
output HEADLESS-1 resolution 1920x1080 position 0 0
default_border none
default_floating_border none
xwayland disable
FIN
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    en_raiz sway -c "$XDG_RUNTIME_DIR/sway.conf" >"$registro/sway.txt" 2>&1 &
pids+=($!)
if ! esperar_ruta 600 "$XDG_RUNTIME_DIR/sway-ipc.*.sock" ||
    ! esperar_ruta 600 "$XDG_RUNTIME_DIR/wayland-*[0-9]"; then
    tail -n 30 "$registro/sway.txt" >&2
    exit 1
fi
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)
WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" | head -n 1)")
export SWAYSOCK WAYLAND_DISPLAY
# A keyboard for the seat, held for the whole run: a headless output has none, and a client
# binds a keyboard only when the seat offers one, so the keys a test types with a wtype of its
# own (another virtual keyboard, while this one keeps the seat's) reach the focused window.
en_raiz wtype -s 3600000 -k Shift_L >"$registro/teclado.txt" 2>&1 &
pids+=($!)
echo "cama_wayland.sh: sway en marcha en $(segundos_desde "$inicio") s" >&2

estado=0
"$@" || estado=$?
if [ "$estado" -ne 0 ]; then
    echo "--- sway:" >&2
    tail -n 30 "$registro/sway.txt" >&2
fi
exit "$estado"

#!/usr/bin/env bash
# The test desktop: a virtual X display (Xvfb, 1920x1080x24) with the openbox window manager,
# and a runner that keeps a test and everything it starts in a PID namespace of its own.
#
# As a library (source it from bash):
#   pantalla_iniciar [ancho alto [MONITOR...]]
#                                  Starts Xvfb on a free display (Xvfb picks the number) and
#                                  openbox, waits until openbox manages windows, exports
#                                  DISPLAY. Sets PANTALLA_PID_XVFB and PANTALLA_PID_OPENBOX.
#                                  The MONITORs, when given, split the screen as
#                                  pantalla_monitores does, before openbox starts (openbox
#                                  reads the monitors when it starts).
#                                  Returns non-zero (and leaves nothing running) on failure.
#   pantalla_monitores MONITOR...  Adds RandR monitors to the running display, in this order;
#                                  each MONITOR is one word list "[*]NOMBRE ANCHOxALTO+X+Y
#                                  [SALIDA]": a leading * makes it the primary monitor, and a
#                                  SALIDA (Xvfb's only output is "screen") is the output it
#                                  stands for, whose own whole-screen monitor it then replaces.
#   pantalla_iniciar_dos_monitores The two-monitor desktop: pantalla_iniciar on a 3200x1080
#                                  screen split into PANTALLA_DOS_MONITORES: "izquierda",
#                                  1920x1080 at (0,0), and the primary "derecha", 1280x1024 at
#                                  (1920,56), away from (0,0) on both axes. Exports
#                                  PANTALLA_PRINCIPAL="1920 56 1280 1024" (the primary
#                                  monitor's x, y, width and height). A test with a display of
#                                  its own splits that alike with
#                                  pantalla_monitores "${PANTALLA_DOS_MONITORES[@]}".
#   pantalla_detener               Stops openbox and Xvfb by their pids, waits for both.
#                                  Safe to call twice or when nothing was started.
#   pantalla_aislada ORDEN...      Runs ORDEN in a new PID namespace with its own /proc and a
#                                  network namespace of its own (loopback up): whatever it
#                                  starts dies with it, a program that ends processes by name
#                                  (OBS, Chromium) sees only its own, and an OBS started in it
#                                  neither meets another OBS of this machine (OBS asks "already
#                                  running?" and waits while one runs anywhere in its network
#                                  namespace) nor shares port 4455 with one. X clients reach the
#                                  display through its socket file. The exit status is ORDEN's.
#                                  Needs root (or user namespaces).
#   pantalla_cerrojo               Takes the machine-wide desktop lock, waiting for it; held
#                                  until the calling shell exits. The beds no longer need it
#                                  (each has its own network namespace and runtime folder); it
#                                  is for a run that wants the machine to itself.
# pantalla_iniciar installs an EXIT trap that calls pantalla_detener; a caller that sets its
# own EXIT trap must call pantalla_detener itself. Every function is safe under `set -e`.
#
# As a program:
#   tests/real/pantalla.sh ORDEN...   display up, ORDEN isolated as above, display down.

PANTALLA_PID_XVFB=""
PANTALLA_PID_OPENBOX=""
PANTALLA_CERROJO="${PANTALLA_CERROJO:-/tmp/tamborel-escritorio.lock}"
PANTALLA_DOS_MONITORES=("izquierda 1920x1080+0+0 screen" "*derecha 1280x1024+1920+56")

pantalla_detener() {
    local pid
    for pid in "$PANTALLA_PID_OPENBOX" "$PANTALLA_PID_XVFB"; do
        [ -n "$pid" ] || continue
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    PANTALLA_PID_OPENBOX=""
    PANTALLA_PID_XVFB=""
}


pantalla_monitores() {
    local monitor nombre geometria salida ancho alto x y
    for monitor in "$@"; do
        read -r nombre geometria salida <<<"$monitor"
        if [[ ! "$geometria" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
            echo "pantalla.sh: monitor mal escrito: $monitor" >&2
            return 1
        fi
        ancho=${BASH_REMATCH[1]} alto=${BASH_REMATCH[2]} x=${BASH_REMATCH[3]} y=${BASH_REMATCH[4]}
        # xrandr wants the physical size too; 96 dots per inch, as Xvfb reports.
        xrandr --setmonitor "$nombre" \
            "$ancho/$((ancho * 254 / 960))x$alto/$((alto * 254 / 960))+$x+$y" \
            "${salida:-none}" >/dev/null || return 1
    done
}

pantalla_iniciar_dos_monitores() {
    pantalla_iniciar 3200 1080 "${PANTALLA_DOS_MONITORES[@]}" || return 1
    export PANTALLA_PRINCIPAL="1920 56 1280 1024"
}

# A display number that no running X server holds: neither its lock file nor its socket file
# exists. Xvfb's own choice (-displayfd alone) cannot be trusted inside a PID namespace: there
# another server's lock names a process it cannot see, so it takes that lock for a stale one,
# takes the number over and, when it ends, removes the other server's socket file, and every
# client that reaches that display by its file loses it. Numbers start at 100, above those that
# servers started outside the namespaces pick for themselves.
pantalla_numero_libre() {
    local n=100
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    echo "$n"
}

pantalla_iniciar() {
    local ancho="${1:-1920}" alto="${2:-1080}" fifo numero listo
    shift $(($# < 2 ? $# : 2))
    fifo=$(mktemp -u /tmp/tamborel-pantalla.XXXXXX)
    mkfifo "$fifo" || return 1
    Xvfb ":$(pantalla_numero_libre)" -displayfd 3 -screen 0 "${ancho}x${alto}x24" -nolisten tcp \
        -noreset 3>"$fifo" >/dev/null 2>&1 &
    PANTALLA_PID_XVFB=$!
    trap pantalla_detener EXIT
    numero=$(timeout 20 head -n1 "$fifo") || true
    rm -f "$fifo"
    if [ -z "$numero" ]; then
        echo "pantalla.sh: Xvfb no arrancó" >&2
        pantalla_detener
        return 1
    fi
    export DISPLAY=":$numero"
    # -noreset above keeps them: the server would drop them when its last client leaves.
    if [ $# -gt 0 ] && ! pantalla_monitores "$@"; then
        echo "pantalla.sh: no se pudieron poner los monitores en $DISPLAY" >&2
        pantalla_detener
        return 1
    fi
    # openbox runs its start-up command once it manages windows; a window mapped before that
    # (while it still announces itself) may be dropped, so that is the moment to wait for.
    listo=$(mktemp /tmp/tamborel-openbox.XXXXXX)
    rm -f "$listo"
    openbox --sm-disable --startup "touch $listo" >/dev/null 2>&1 &
    PANTALLA_PID_OPENBOX=$!
    for _ in $(seq 100); do
        if [ -e "$listo" ]; then
            rm -f "$listo"
            return 0
        fi
        sleep 0.1
    done
    rm -f "$listo"
    echo "pantalla.sh: openbox no arrancó en $DISPLAY" >&2
    pantalla_detener
    return 1
}

pantalla_aislada() {
    # --kill-child: if unshare itself is killed, the namespace's first process goes too,
    # and with it every process of the namespace.
    unshare --fork --pid --mount-proc --net --kill-child -- bash -c "$_PANTALLA_RED" \
        pantalla_aislada "$@"
}

# Run first inside a new network namespace: its loopback starts down, and OBS serves its port
# (and the tests reach it) on 127.0.0.1.
# shellcheck disable=SC2016
_PANTALLA_RED='ip link set lo up || { echo "pantalla.sh: sin loopback en la red propia" >&2; exit 1; }
exec "$@"'

pantalla_cerrojo() {
    exec {_pantalla_fd}>>"$PANTALLA_CERROJO"
    flock "$_pantalla_fd"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    if [ $# -eq 0 ]; then
        echo "uso: $0 ORDEN..." >&2
        exit 2
    fi
    pantalla_iniciar || exit 1
    pantalla_aislada "$@"
    estado=$?
    pantalla_detener
    exit $estado
fi

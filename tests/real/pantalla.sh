#!/usr/bin/env bash
# The test desktop: a virtual X display (Xvfb, 1920x1080x24) with the openbox window manager,
# and a runner that keeps a test and everything it starts in a PID namespace of its own.
#
# As a library (source it from bash):
#   pantalla_iniciar [ancho alto]  Starts Xvfb on a free display (Xvfb picks the number) and
#                                  openbox, waits until openbox manages windows, exports
#                                  DISPLAY. Sets PANTALLA_PID_XVFB and PANTALLA_PID_OPENBOX.
#                                  Returns non-zero (and leaves nothing running) on failure.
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


pantalla_iniciar() {
    local ancho="${1:-1920}" alto="${2:-1080}" fifo numero listo
    fifo=$(mktemp -u /tmp/tamborel-pantalla.XXXXXX)
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 "${ancho}x${alto}x24" -nolisten tcp -noreset \
        3>"$fifo" >/dev/null 2>&1 &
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

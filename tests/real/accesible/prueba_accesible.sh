#!/usr/bin/env bash
# What a screen reader reads of the panel, in both languages, from the accessibility bus
# (AT-SPI) on the test display: every control by its name in the panel's language, the record
# button with what a press does, the clock with its time, the window by its title. The panel
# runs against the fake OBS server, on a session bus and an accessibility bus of the test's
# own (dbus-run-session; Qt joins the accessibility bus when asked to, as it does when a
# screen reader runs).
#   prueba_accesible.sh PANEL_ACCESIBLE
set -uo pipefail
DIR="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${ACCESIBLE_DENTRO:-}" ]; then
    export ACCESIBLE_DENTRO=1
    exec dbus-run-session -- bash "$0" "$@"
fi
PANEL=$1
# shellcheck source=../../comun/informe.sh
source "$DIR/../../comun/informe.sh"
trabajo=$(mktemp -d /tmp/tamborel-accesible.XXXXXX)
PID=""
terminar() {
    [ -z "$PID" ] || { kill -TERM "$PID" 2>/dev/null; wait "$PID" 2>/dev/null; }
    rm -rf "$trabajo"
}
trap terminar EXIT

# The accessibility bus of this session, as a desktop starts it for a screen reader.
/usr/libexec/at-spi-bus-launcher --launch-immediately &
BUS=$!
trap 'terminar; kill -TERM $BUS 2>/dev/null; wait $BUS 2>/dev/null' EXIT

declare -A ESPERADO
ESPERADO[es]="filler: Grabación OBS
text: Límite en horas
text: Límite en minutos
text: Límite en segundos
push button: Grabar
label: Tiempo grabado: 00:00:00
push button: Ayuda
push button: Minimizar
push button: Cerrar"
ESPERADO[en]="filler: OBS Recording
text: Limit in hours
text: Limit in minutes
text: Limit in seconds
push button: Record
label: Time recorded: 00:00:00
push button: Help
push button: Minimize
push button: Close"

for idioma in es en; do
    mkdir -p "$trabajo/$idioma"
    XDG_CONFIG_HOME="$trabajo/$idioma" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
        "$PANEL" "$idioma" >"$trabajo/$idioma/salida.txt" 2>"$trabajo/$idioma/error.txt" &
    PID=$!
    for _ in $(seq 240); do
        grep -qx listo "$trabajo/$idioma/salida.txt" 2>/dev/null && break
        kill -0 "$PID" 2>/dev/null || break
        sleep 0.25
    done
    arbol=$(/usr/bin/python3 "$DIR/leer_arbol.py" "$(basename "$PANEL")" 60)
    # The note above the panel is a window of its own, shown only with a note: not listed here.
    leido=$(grep -E '^(filler|text|push button|label): .' <<<"$arbol")
    if [ "$leido" = "${ESPERADO[$idioma]}" ]; then
        visto "$idioma: $(tr '\n' ';' <<<"$leido")"
    else
        fallo "$idioma: el árbol de accesibilidad dice
$arbol
y se esperaba
${ESPERADO[$idioma]}"
    fi
    kill -TERM "$PID" 2>/dev/null
    wait "$PID" 2>/dev/null
    PID=""
done
exit "$FALLOS"

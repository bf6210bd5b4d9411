#!/usr/bin/env bash
# End to end, closing while recording: the program against real OBS Studio and a real Chromium
# PiP window on the test display, in a PID namespace of the test's own (the program closes OBS
# by name, so the only OBS it may see is this test's). The first start configures OBS; the next
# one reaches the panel, the scanner fits the PiP window to three quarters of the screen,
# recording is started with a click, and the panel is closed with a click while OBS records.
# Then OBS has stopped recording (its log says so, and the file grows no more), the confirmed
# window is closed and only it, OBS is closed, and the program has ended with status 0.
#   tests/real/flujo/prueba_flujo.sh PROGRAMA
set -uo pipefail
# shellcheck source=flujo.sh
source "$(cd "$(dirname "$0")" && pwd)/flujo.sh"

FALLOS=0
fallo() {
    echo "FALLO: $*" >&2
    FALLOS=$((FALLOS + 1))
}
visto() { echo "visto ($(date +%T.%3N)): $*"; }

# Whether the program wrote LINE (whole) to its standard output.
escribio() { grep -qxF -- "$1" "$FLUJO_CARPETA/panel.txt"; }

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

dentro() {
    local programa="$1" pagina inicio grabacion tamano_cierre tamano_fin duracion registro orden
    local estado obs_bin i
    trap 'flujo_detener_todo; [ -n "${FLUJO_CONSERVAR:-}" ] || rm -rf "$FLUJO_CARPETA"' EXIT
    # The program in Spanish (its lines are compared below); the tools in the caller's locale.
    # shellcheck disable=SC2034  # read by flujo_lanzar_programa
    FLUJO_IDIOMA=es_ES.UTF-8
    unset LC_ALL LC_MESSAGES QT_QPA_PLATFORM
    flujo_preparar "$(mktemp -d /tmp/tamborel-flujo.XXXXXX)" || { fallo "preparación"; return 1; }

    flujo_primera_configuracion "$programa"
    estado=$?
    [ "$estado" -eq 0 ] || { fallo "la primera configuración terminó con $estado"; flujo_mostrar_salida; return 1; }
    flujo_abrir_pip || { fallo "sin ventana PiP"; return 1; }
    pagina=$(flujo_esperar_ventana "^$FLUJO_TITULO_PAGINA" 5) || { fallo "sin la página"; return 1; }

    flujo_iniciar_panel "$programa" || { fallo "sin panel"; flujo_mostrar_salida; return 1; }
    inicio=$(date +%s.%N)
    if flujo_esperar_geometria "$FLUJO_VENTANA_PIP" 1440x810+240+40 20; then
        visto "PiP a 1440x810 en 240,40, $(awk -v a="$inicio" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s después del panel"
    else
        fallo "la ventana PiP quedó en $(flujo_geometria "$FLUJO_VENTANA_PIP")"
    fi
    # The page window came after the PiP window in the list: it keeps its size.
    [ "$(flujo_geometria "$pagina")" = 800x600+0+0 ] ||
        fallo "la página cambió a $(flujo_geometria "$pagina")"
    for ((i = 0; i < 40; i++)); do
        escribio " Confirmado PiP (Picture in picture, 1440x810), escaneo detenido hasta que se cierre." && break
        sleep 0.25
    done
    escribio " Confirmado PiP (Picture in picture, 1440x810), escaneo detenido hasta que se cierre." ||
        fallo "el escáner no confirmó la ventana PiP"

    flujo_pulsar grabar
    if ! grabacion=$(flujo_esperar_grabacion 30); then
        fallo "OBS no escribe ninguna grabación"
        flujo_mostrar_salida
        return 1
    fi
    esperar_que_crezca "$grabacion" || fallo "la grabación no crece"
    visto "grabando en $grabacion"

    flujo_pulsar cerrar
    visto "panel cerrado con un clic"
    for ((i = 0; i < 120; i++)); do
        flujo_existe_ventana "$FLUJO_VENTANA_PIP" || break
        sleep 0.25
    done
    if flujo_existe_ventana "$FLUJO_VENTANA_PIP"; then
        fallo "la ventana PiP sigue abierta"
    fi
    tamano_cierre=$(tamano "$grabacion")
    visto "la ventana PiP se cerró"
    if flujo_esperar_fin "$FLUJO_PID_PROGRAMA" 90; then
        FLUJO_PID_PROGRAMA=""
        [ "$FLUJO_ESTADO" = 0 ] || fallo "el programa terminó con $FLUJO_ESTADO"
    else
        fallo "el programa no terminó"
    fi
    obs_bin=$(readlink -f "$(command -v obs)")
    for ((i = 0; i < 80; i++)); do
        [ -z "$(flujo_pids_de "$obs_bin")" ] && break
        sleep 0.25
    done
    if [ -n "$(flujo_pids_de "$obs_bin")" ]; then
        fallo "OBS sigue en marcha"
        import -window root "png:$FLUJO_CARPETA/obs_sigue.png" 2>/dev/null || true
    fi
    # The recording was stopped by the program's request, not by OBS shutting down (which logs
    # its own stop after "Shutting down") nor by OBS being killed (no stop, no duration).
    registro=$(ls -t "$XDG_CONFIG_HOME"/obs-studio/logs/*.txt 2>/dev/null | head -n1)
    orden=$(grep -o "==== Recording Stop\|==== Shutting down" "$registro" 2>/dev/null | tr '\n' ,)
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
    # Only the confirmed window was asked to close: the page's window stays open.
    flujo_existe_ventana "$pagina" || fallo "también se cerró la ventana de la página"
    escribio " Cerrando ventana PiP porque se cerró el programa..." ||
        fallo "falta la línea del cierre de la ventana PiP"
    escribio " OBS cerrado correctamente por ventana." || fallo "OBS no se cerró por su ventana"
    [ "$FALLOS" -eq 0 ] || flujo_mostrar_salida
    return "$FALLOS"
}

if [ "${1:-}" = _dentro ]; then
    shift
    dentro "$@"
    exit $?
fi

[ $# -eq 1 ] || { echo "uso: $0 PROGRAMA" >&2; exit 2; }
programa=$(realpath "$1")
[ "${BANCO_OBS_SIN_CERROJO:-0}" = 1 ] || pantalla_cerrojo
if banco_puerto_ocupado; then
    echo "prueba_flujo.sh: el puerto 4455 ya está ocupado; no se empieza" >&2
    exit 1
fi
propia=0
if [ -z "${DISPLAY:-}" ]; then
    pantalla_iniciar 1920 1080 || exit 1
    propia=1
fi
pantalla_aislada bash "$(realpath "$0")" _dentro "$programa"
estado=$?
[ $propia = 1 ] && pantalla_detener
exit $estado

#!/usr/bin/env bash
# The real-OBS test bed: a throw-away OBS configuration and, when asked, a running OBS Studio
# with its WebSocket server on port 4455, all inside PID and network namespaces of the test's own.
#
# As a program (what CTest runs; see banco_obs.cmake):
#   banco_obs.sh obs ORDEN...       Seeds a throw-away HOME with the server on and a fresh
#                                   password, starts OBS, waits for port 4455, runs ORDEN with
#                                   BANCO_OBS_CLAVE (the password), BANCO_OBS_HOME and
#                                   BANCO_OBS_PID exported, then stops OBS. For tests that talk
#                                   to a running OBS.
#   banco_obs.sh sembrar ORDEN...   Seeds the throw-away HOME as OBS 29 leaves it (server off)
#                                   and runs ORDEN with HOME and XDG_CONFIG_HOME pointing there,
#                                   without starting OBS: for tests where the program launches
#                                   OBS and its own settings rewrite switches the server on.
#   banco_obs.sh sembrar-encendido ORDEN...   The same, with the server already switched on
#                                   (BANCO_OBS_CLAVE exported).
# Either way it starts a display of its own when DISPLAY is unset, and runs ORDEN and everything
# it starts in PID and network namespaces of their own (see pantalla_aislada): whatever is left
# when ORDEN ends dies with them, and no other OBS of this machine (another test's, one still
# closing, a developer's) can keep this one from starting or take its port, so beds need no
# lock and may run side by side (each on a display of its own). ORDEN gets a runtime folder of
# its own (XDG_RUNTIME_DIR, where the program keeps its single-instance lock), a sound server
# of its own there (pantalla_sonido: a null sink, the default, so that OBS's desktop audio
# records what the browser plays), and a copy of the Wine prefix when WINEPREFIX names one
# (see _banco_dentro). With
# TAMBOREL_EGL_PIXMAP naming the test library of tests/real/egl/, OBS runs with it preloaded,
# so that its window capture gets a picture without a GPU; in the sembrar modes ORDEN gets it in
# LD_PRELOAD, and so the OBS that the program launches. When OBS's port does not come, OBS's
# log and a screenshot are kept and their paths printed. The exit status is ORDEN's (1 when
# the bed itself failed).
# BANCO_OBS_VERSION picks the OBS that runs there, for ORDEN and the program alike: 29 (or
# unset) is this machine's own, Debian 12's OBS 29.0.2; 30 is trixie's OBS 30.2.3 and 32 is
# sid's OBS 32.2.2, each from a Debian root made (or found cached) by scripts/raiz_debian.sh
# with the packages of scripts/paquetes/raiz_obsN.txt and put in place of /usr/bin/obs inside
# the bed's mount namespace only.
#
# As a library (source it from bash):
#   banco_instalar                  Installs the packages of scripts/paquetes/banco_obs.txt that
#                                   are missing (nothing when the install script already ran).
#   banco_puerto_ocupado [PUERTO]   True when something accepts on 127.0.0.1:PUERTO (4455).
#   banco_conservar MOTIVO [CARPETA]   Keeps, in a new /tmp/tamborel-fallo.* folder, a screenshot
#                                   of the display and the newest OBS log of the HOME CARPETA
#                                   (else $HOME), and prints MOTIVO, their paths and the log's end.
#   banco_sembrar CARPETA [CLAVE]   Writes CARPETA/.config/obs-studio/global.ini as the bed's
#                                   OBS version leaves it once it has run (its last version
#                                   written, first-run wizard done); with CLAVE the server on
#                                   with that password, without it the server off.
#   banco_iniciar_obs CARPETA       Starts OBS with HOME=CARPETA (software GL, minimised to the
#                                   tray, the EGL library preloaded when there is one) and waits
#                                   for the port; sets BANCO_PID_OBS. Non-zero, with OBS stopped
#                                   and its log kept (banco_conservar), when the port stays shut.
#   banco_detener_obs               Stops that OBS by its pid (TERM, then KILL), waits for it.
#   banco_version_preparar          Outside the namespaces: for a BANCO_OBS_VERSION of a root,
#                                   makes or unpacks that root and exports BANCO_OBS_RAIZ (its
#                                   path); nothing for the machine's own OBS.
#   banco_version_poner             Inside the namespaces: with BANCO_OBS_RAIZ set, puts its OBS
#                                   in place of /usr/bin/obs there.
#   banco_version_obs               The OBS version that runs here (29, 30, 32).
#   banco_pids_obs                  The pids of this namespace's OBS processes (the machine's
#                                   OBS or the root's), one a line.
#   banco_carpeta_obs [CASA]        OBS's settings folder in the HOME CASA (else $HOME).
#   banco_clave_servidor [CASA]     The password of OBS's server as the running version reads
#                                   it: config.json from 30.2 on, global.ini before.

BANCO_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BANCO_RAIZ="$(cd "$BANCO_DIR/../.." && pwd)"
BANCO_PUERTO=4455
BANCO_ESPERA_PUERTO="${BANCO_ESPERA_PUERTO:-120}"  # seconds; OBS took about 6 s here
BANCO_PID_OBS=""
BANCO_EGL="${TAMBOREL_EGL_PIXMAP:-}"
# shellcheck source=pantalla.sh
source "$BANCO_DIR/pantalla.sh"

# The Debian suite each OBS version of the beds comes from; 29 is this machine's own.
declare -A BANCO_SUITES=([30]=trixie [32]=sid)

banco_version_obs() { echo "${BANCO_OBS_VERSION:-29}"; }

# The running version as OBS writes it into LastVersion: major << 24 | minor << 16 | patch.
declare -A BANCO_VERSIONES_COMPLETAS=([29]=29.0.2 [30]=30.2.3 [32]=32.2.2)
banco_ultima_version() {
    local mayor menor parche
    IFS=. read -r mayor menor parche <<<"${BANCO_VERSIONES_COMPLETAS[$(banco_version_obs)]:-29.0.2}"
    echo $(((mayor << 24) | (menor << 16) | parche))
}

banco_version_preparar() {
    local version suite
    version=$(banco_version_obs)
    [ "$version" = 29 ] && return 0
    suite="${BANCO_SUITES[$version]:-}"
    if [ -z "$suite" ]; then
        echo "banco_obs.sh: no hay OBS $version (BANCO_OBS_VERSION: 29, 30 o 32)" >&2
        return 2
    fi
    if [ -n "${BANCO_OBS_RAIZ:-}" ] && [ -f "$BANCO_OBS_RAIZ/.tamborel-raiz" ]; then
        return 0
    fi
    BANCO_OBS_RAIZ=$(bash "$BANCO_RAIZ/scripts/raiz_debian.sh" "$suite" \
        "$BANCO_RAIZ/scripts/paquetes/raiz_obs$version.txt" | tail -n1) || return 1
    export BANCO_OBS_RAIZ
}

banco_version_poner() {
    [ -n "${BANCO_OBS_RAIZ:-}" ] || return 0
    bash "$BANCO_RAIZ/scripts/raiz_debian.sh" envolver "$BANCO_OBS_RAIZ" /usr/bin/obs
}

# OBS's processes are told by their executable's name, as the program tells them: inside the
# bed's PID namespace they are the bed's own.
banco_pids_obs() {
    local e
    for e in /proc/[0-9]*/exe; do
        [ "$(basename "$(readlink "$e" 2>/dev/null)")" = obs ] && basename "$(dirname "$e")"
    done
    return 0
}

banco_carpeta_obs() {
    local casa="${1:-$HOME}"
    if [ -z "${1:-}" ] && [ -n "${XDG_CONFIG_HOME:-}" ]; then
        echo "$XDG_CONFIG_HOME/obs-studio"
    else
        echo "$casa/.config/obs-studio"
    fi
}

banco_clave_servidor() {
    local carpeta
    carpeta=$(banco_carpeta_obs "${1:-}")
    if [ "$(banco_version_obs)" -ge 30 ]; then
        jq -r '.server_password // empty' \
            "$carpeta/plugin_config/obs-websocket/config.json" 2>/dev/null
    else
        sed -n 's/^ServerPassword=//p' "$carpeta/global.ini" 2>/dev/null | tail -n1
    fi
}

banco_instalar() {
    local faltan=() p
    while read -r p; do
        [ -n "$p" ] || continue
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            faltan+=("$p")
    done < <(sed 's/#.*//' "$BANCO_RAIZ/scripts/paquetes/banco_obs.txt" | tr -s ' \t' '\n')
    [ ${#faltan[@]} -eq 0 ] && return 0
    echo "banco_obs.sh: instalando ${faltan[*]}" >&2
    local sudo_=""
    [ "$(id -u)" -ne 0 ] && sudo_="sudo"
    $sudo_ apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo_ apt-get install -y -qq --no-install-recommends \
            "${faltan[@]}" >/dev/null
}

banco_puerto_ocupado() {
    local puerto="${1:-$BANCO_PUERTO}"
    (exec 3<>"/dev/tcp/127.0.0.1/$puerto") 2>/dev/null
}

banco_sembrar() {
    local carpeta="$1" clave="${2:-}" ini
    mkdir -p "$carpeta/.config/obs-studio"
    ini="$carpeta/.config/obs-studio/global.ini"
    # The last version OBS wrote there too: from 31.1 on OBS copies global.ini into its new
    # user.ini (where it reads the first-run mark from then on) only when one is set, and
    # without the mark it would open its Auto-Configuration Wizard, which holds up its whole
    # window thread, and with it obs-websocket's requests that need it.
    printf '[General]\nFirstRun=true\nLastVersion=%s\n\n' "$(banco_ultima_version)" >"$ini"
    if [ -n "$clave" ]; then
        printf '[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=%s\n' \
            "$BANCO_PUERTO" >>"$ini"
        printf 'AlertsEnabled=false\nAuthRequired=true\nServerPassword=%s\n' "$clave" >>"$ini"
    else
        printf '[OBSWebSocket]\nServerEnabled=false\n' >>"$ini"
    fi
}

_banco_clave_nueva() {
    tr -dc 'A-Za-z0-9' </dev/urandom | head -c 24
}

banco_conservar() {
    local motivo="$1" casa="${2:-$HOME}" d registro
    d=$(mktemp -d /tmp/tamborel-fallo.XXXXXX) || return 0
    echo "banco_obs.sh: $motivo" >&2
    if import -window root "png:$d/pantalla.png" 2>/dev/null; then
        echo "banco_obs.sh: captura de la pantalla en $d/pantalla.png" >&2
    else
        echo "banco_obs.sh: sin captura de la pantalla (DISPLAY=${DISPLAY:-})" >&2
    fi
    [ -e "$casa/obs.salida" ] && cp "$casa/obs.salida" "$d/"
    registro=$(ls -t "$casa"/.config/obs-studio/logs/*.txt 2>/dev/null | head -n1)
    if [ -n "$registro" ]; then
        cp "$registro" "$d/obs.txt"
        echo "banco_obs.sh: registro de OBS en $d/obs.txt; su final:" >&2
        tail -n 30 "$registro" >&2
    else
        echo "banco_obs.sh: OBS no dejó registro en $casa/.config/obs-studio/logs" >&2
        [ -e "$casa/obs.salida" ] && tail -n 20 "$casa/obs.salida" >&2
    fi
    return 0
}

banco_iniciar_obs() {
    local carpeta="$1" precarga=()
    [ -z "$BANCO_EGL" ] || precarga=("LD_PRELOAD=$BANCO_EGL")
    env HOME="$carpeta" XDG_CONFIG_HOME="$carpeta/.config" LIBGL_ALWAYS_SOFTWARE=1 \
        "${precarga[@]}" obs --minimize-to-tray --disable-shutdown-check \
        >"$carpeta/obs.salida" 2>&1 &
    BANCO_PID_OBS=$!
    local i
    for ((i = 0; i < BANCO_ESPERA_PUERTO * 4; i++)); do
        banco_puerto_ocupado && return 0
        kill -0 "$BANCO_PID_OBS" 2>/dev/null || break
        sleep 0.25
    done
    if kill -0 "$BANCO_PID_OBS" 2>/dev/null; then
        banco_conservar "OBS no abrió el puerto $BANCO_PUERTO en $BANCO_ESPERA_PUERTO s" "$carpeta"
    else
        banco_conservar "OBS terminó sin abrir el puerto $BANCO_PUERTO" "$carpeta"
    fi
    banco_detener_obs
    return 1
}

banco_detener_obs() {
    [ -n "$BANCO_PID_OBS" ] || return 0
    kill -TERM "$BANCO_PID_OBS" 2>/dev/null
    local i
    for ((i = 0; i < 100; i++)); do
        kill -0 "$BANCO_PID_OBS" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$BANCO_PID_OBS" 2>/dev/null
    wait "$BANCO_PID_OBS" 2>/dev/null
    BANCO_PID_OBS=""
}

# Inside the namespaces: seed, maybe start OBS, run the order, stop what was started.
_banco_dentro() {
    local modo="$1" carpeta estado clave=""
    shift
    carpeta=$(mktemp -d /tmp/tamborel-banco.XXXXXX) || return 1
    [ "$modo" = sembrar ] || clave=$(_banco_clave_nueva)
    banco_sembrar "$carpeta" "$clave"
    mkdir -m 700 "$carpeta/run"
    export BANCO_OBS_HOME="$carpeta" XDG_RUNTIME_DIR="$carpeta/run"
    [ -n "$clave" ] && export BANCO_OBS_CLAVE="$clave"
    # A Wine program's sockets are opened by its wineserver, which runs where it was started: a
    # copy of the prefix gets a wineserver of its own, started here inside the namespaces.
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        cp -a "$WINEPREFIX" "$carpeta/wine" || { rm -rf "$carpeta"; return 1; }
        export WINEPREFIX="$carpeta/wine"
    fi
    if ! banco_version_poner || ! HOME="$carpeta" pantalla_sonido; then
        rm -rf "$carpeta"
        return 1
    fi
    if [ "$modo" = obs ]; then
        if ! banco_iniciar_obs "$carpeta"; then
            pantalla_sonido_detener
            rm -rf "$carpeta"
            return 1
        fi
        export BANCO_OBS_PID="$BANCO_PID_OBS"
        "$@"
        estado=$?
        banco_detener_obs
    else
        local precarga=()
        [ -z "$BANCO_EGL" ] || precarga=("LD_PRELOAD=$BANCO_EGL")
        env HOME="$carpeta" XDG_CONFIG_HOME="$carpeta/.config" "${precarga[@]}" "$@"
        estado=$?
    fi
    pantalla_sonido_detener
    rm -rf "$carpeta"
    return $estado
}

_banco_principal() {
    local modo="$1"
    shift
    case "$modo" in
        obs | sembrar | sembrar-encendido) ;;
        _dentro)
            _banco_dentro "$@"
            return
            ;;
        *)
            echo "uso: $0 obs|sembrar|sembrar-encendido ORDEN..." >&2
            return 2
            ;;
    esac
    [ $# -gt 0 ] || { echo "banco_obs.sh: falta la orden" >&2; return 2; }
    banco_instalar || return 1
    banco_version_preparar || return 1
    if [ -n "$BANCO_EGL" ] && [ ! -f "$BANCO_EGL" ]; then
        echo "banco_obs.sh: no existe la biblioteca EGL $BANCO_EGL" >&2
        return 1
    fi
    local propia=0 estado
    if [ -z "${DISPLAY:-}" ]; then
        pantalla_iniciar || return 1
        propia=1
    fi
    pantalla_aislada bash "$BANCO_DIR/banco_obs.sh" _dentro "$modo" "$@"
    estado=$?
    [ $propia = 1 ] && pantalla_detener
    return $estado
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -u
    _banco_principal "$@"
    exit $?
fi

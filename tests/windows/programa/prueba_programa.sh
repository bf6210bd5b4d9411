#!/usr/bin/env bash
# The whole Windows program, as a user gets it: the NSIS installer run silently (/S) in a
# throw-away Wine prefix, and the installed tamborel.exe run end to end under Wine's X11 driver
# on a virtual display of the test's own, against programs the tests build that stand in for
# OBS Studio (obs64.exe where OBS installs itself, which starts the fake obs-websocket server as
# OBS starts its own) and for Chrome (chrome.exe where Chrome installs itself: the page's window
# and a PiP window, always on top). Windows are found as the program finds them, through the
# Win32 window list (auxiliar_windows.exe ventanas), never by a title in one language. Cases:
#   instalado    every file of the package in the installation folder, the Start-menu entry
#   sin_obs      no OBS: the "OBS Studio not installed" box, status 0 once it is confirmed
#   primera      the first configuration: OBS launched, then closed through its window before
#                the information box, which is confirmed; the video opened in Chrome, status 0
#   panel_es, panel_en   the next starts, in each language: the splash with its stage line,
#                OBS's window minimised, the panel (600x85, always on top, centred 48 px above
#                the screen's foot), a second tamborel.exe that ends at once with status 0, the
#                no-PiP box, the PiP window found, moved to three quarters of the screen and
#                fitted in OBS, a recording with a 3-second limit started by a click and stopped
#                by itself, the saved note naming a file that exists, the PiP window closed and
#                the page's window untouched, the panel closed with a click, OBS asked to close
#                through its window, status 0
#   registros    the log files in %LOCALAPPDATA%\Tamborel\logs: the panel runs' lines, no password
#   desinstalado the uninstaller run silently: the folder, the Start-menu entry and the
#                uninstall entry gone
# Screenshots of the splash, the panel, the no-PiP box and the saved note, in both languages,
# land in the output folder (default build/windows-programa).
#
#   tests/windows/programa/prueba_programa.sh INSTALADOR CARPETA_STAND_INS [SALIDA]
# CARPETA_STAND_INS is the Windows test build's tests/windows (build/mingw/tests/windows).
# The test keeps itself in PID and network namespaces of its own (the program may end OBS by
# its process name and reaches it on port 4455 of loopback: only this test's may be seen).
set -uo pipefail
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../real/pantalla.sh
source "$DIR/../../real/pantalla.sh"

if [ $# -lt 2 ]; then
    echo "uso: $0 INSTALADOR CARPETA_STAND_INS [SALIDA]" >&2
    exit 2
fi
if [ -z "${PROGRAMA_WINDOWS_DENTRO:-}" ]; then
    instalador=$(readlink -f "$1")
    sustitutos=$(readlink -f "$2")
    salida=$(mkdir -p "${3:-build/windows-programa}" && readlink -f "${3:-build/windows-programa}")
    pantalla_iniciar 1920 1080 || exit 1
    export PROGRAMA_WINDOWS_DENTRO=1
    pantalla_aislada bash "$0" "$instalador" "$sustitutos" "$salida"
    estado=$?
    pantalla_detener
    exit $estado
fi

INSTALADOR=$1
SUSTITUTOS=$2
SALIDA=$3
rm -f "$SALIDA"/*.png "$SALIDA"/*.txt "$SALIDA"/*.err

export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/tamborel-wine-programa.XXXXXX)
C="$WINEPREFIX/drive_c"
CHROME_WIN='C:\Program Files\Google\Chrome\Application\chrome.exe'
CLAVE_DESINSTALAR='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamborel'
PIDS=()

# shellcheck source=../../comun/informe.sh
source "$DIR/../../comun/informe.sh"

terminar() {
    local pid
    for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$WINEPREFIX"
}
trap terminar EXIT

win() { wine "$@" 2>/dev/null | tr -d '\r'; }
aux() { win "$SUSTITUTOS/auxiliar_windows.exe" "$@"; }
ruta_win() { winepath -w "$1" 2>/dev/null; }

# The visible top-level windows of one executable, one a line: handle, x, y, width, height,
# always on top, minimised, owned, class, title (see auxiliar_windows.cpp).
ventanas_de() {
    aux ventanas | awk -F'\t' -v exe="$1" 'BEGIN { OFS = "\t" } $2 == exe {
        t = $11; for (i = 12; i <= NF; i++) t = t "\t" $i
        print $1, $4, $5, $6, $7, $8, $9, $10, $3, t }'
}
titulo_de() { cut -f10 <<<"$1"; }

# Waits up to SECONDS for `ventanas_de EXE | awk FILTER` to print something; prints it.
esperar_ventana() {
    local exe="$1" filtro="$2" segundos="$3" hallado i
    for ((i = 0; i < segundos * 2; i++)); do
        hallado=$(ventanas_de "$exe" | awk -F'\t' "$filtro")
        [ -n "$hallado" ] && { echo "$hallado"; return 0; }
        sleep 0.5
    done
    return 1
}

# Waits for no window of EXE to match FILTER.
esperar_sin_ventana() {
    local exe="$1" filtro="$2" segundos="$3" i
    for ((i = 0; i < segundos * 2; i++)); do
        [ -z "$(ventanas_de "$exe" | awk -F'\t' "$filtro")" ] && return 0
        sleep 0.5
    done
    return 1
}

# The program's own process, started through Wine with its lines in SALIDA/<name>.txt.
PID_PROGRAMA=""
lanzar_programa() {
    local nombre="$1" idioma="$2"
    LC_ALL="$idioma" wine "$PROGRAMA_WIN" >"$SALIDA/$nombre.txt" 2>"$SALIDA/$nombre.err" &
    PID_PROGRAMA=$!
    PIDS+=("$PID_PROGRAMA")
}

# Waits for a child to end; ESTADO is its exit status.
ESTADO=""
esperar_fin() {
    local pid="$1" segundos="$2" i
    for ((i = 0; i < segundos * 4; i++)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid"
            ESTADO=$?
            return 0
        fi
        sleep 0.25
    done
    return 1
}

escribio() { tr -d '\r' <"$SALIDA/$1.txt" | grep -qxF -- "$2"; }
esperar_linea() {
    local nombre="$1" linea="$2" segundos="$3" i
    for ((i = 0; i < segundos * 4; i++)); do
        escribio "$nombre" "$linea" && return 0
        sleep 0.25
    done
    return 1
}

captura() { import -window root "png:$SALIDA/$1.png" 2>/dev/null || fallo "sin captura $1"; }

# A real key press or click, through the X server, on the window whose Win32 rectangle is
# X Y W H (Wine's screen coordinates are the X screen's).
pulsar_en() { xdotool mousemove "$1" "$2" click 1; }
confirmar_caja() {
    local x="$1" y="$2" w="$3" h="$4"
    sleep 1  # the box takes the key only once it has been mapped and focused
    xdotool mousemove $((x + w / 2)) $((y + 12)) click 1 key Return
}

# Where the panel's widgets sit in its own 600x85 window (see resources/ayuda/panel_*.png).
declare -A BOTONES=([hh]="120 42" [mm]="165 42" [ss]="210 42" [grabar]="295 42" [cerrar]="557 42")
PANEL_X="" PANEL_Y=""
pulsar() {
    local dx dy
    read -r dx dy <<<"${BOTONES[$1]}"
    pulsar_en $((PANEL_X + dx)) $((PANEL_Y + dy))
}

# ---------------------------------------------------------------------------------------
wineboot -i >/dev/null 2>&1
wineserver -w
# Wine 8 does not find fonts-wine's files by itself: without Tahoma every text is in a serif.
cp /usr/share/wine/fonts/tahoma*.ttf "$C/windows/Fonts/" || fallo "sin las fuentes de Wine"
read -r ANCHO ALTO <<<"$(aux pantalla)"
# The installer's default: for this user alone, in the user's own programs folder.
USUARIO=$(win cmd /c 'echo %USERNAME%')
PROGRAMA_WIN="C:\\users\\$USUARIO\\AppData\\Local\\Programs\\Tamborel\\tamborel.exe"
CARPETA_PROGRAMA="$C/users/$USUARIO/AppData/Local/Programs/Tamborel"
MENU="$C/users/$USUARIO/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tamborel"
visto "prefijo de Wine listo, pantalla ${ANCHO}x${ALTO}"

# instalado ------------------------------------------------------------------------------
win "$INSTALADOR" /S
[ -f "$CARPETA_PROGRAMA/tamborel.exe" ] || fallo "el instalador no dejó tamborel.exe"
# Qt's and MinGW's DLLs, Qt's plugins and Spanish texts, every resource beside the program
# (where the resource lookup finds them), the licence and notices, the uninstaller.
mapfile -t recursos <"$DIR/../../../resources/recursos.txt"
for archivo in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
               styles/qwindowsvistastyle.dll imageformats/qico.dll qtbase_es.qm \
               libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll "${recursos[@]}" \
               LICENSE THIRD-PARTY-NOTICES.txt LGPL-3.txt GPL-3.txt Uninstall.exe; do
    [ -s "$CARPETA_PROGRAMA/$archivo" ] || fallo "no se instaló $archivo"
done
# The zip holds the same program folder.
zip="${INSTALADOR%.exe}.zip"
if [ -f "$zip" ]; then
    diff <(unzip -Z1 "$zip" | grep -v '/$' | cut -d/ -f2- | sort) \
         <(cd "$CARPETA_PROGRAMA" && find . -type f ! -name Uninstall.exe | cut -c3- | sort) ||
        fallo "el zip y la instalación no tienen los mismos archivos"
fi
[ -f "$MENU/Tamborel.lnk" ] || fallo "no hay entrada del menú Inicio"
grep -qa 'tamborel.exe' "$MENU/Tamborel.lnk" 2>/dev/null || fallo "la entrada del menú no lleva a tamborel.exe"
win reg query "$CLAVE_DESINSTALAR" /v UninstallString | grep -q 'Uninstall.exe' ||
    fallo "no hay entrada de desinstalación"
visto "instalado: $(find "$CARPETA_PROGRAMA" -type f | wc -l) archivos, $(du -sh "$CARPETA_PROGRAMA" | cut -f1)"

# sin_obs --------------------------------------------------------------------------------
lanzar_programa sin_obs en_US.UTF-8
if caja=$(esperar_ventana tamborel.exe '{ print }' 60); then
    read -r _ x y w h _ <<<"$caja"
    captura sin_obs
    visto "caja sin OBS: $(titulo_de "$caja")"
    confirmar_caja "$x" "$y" "$w" "$h"
else
    fallo "sin OBS no apareció ninguna caja"
fi
if esperar_fin "$PID_PROGRAMA" 30; then
    [ "$ESTADO" = 0 ] || fallo "sin OBS el programa terminó con $ESTADO"
else
    fallo "sin OBS el programa no terminó"
fi

# The stand-ins, where OBS and Chrome install themselves; Chrome as its installer registers
# it, so that the shell's `start "" chrome` finds it.
mkdir -p "$C/Program Files/obs-studio/bin/64bit" "$C/Program Files/obs-studio/data/obs-studio" \
         "$C/Program Files/Google/Chrome/Application"
cp "$SUSTITUTOS/obs64.exe" "$C/Program Files/obs-studio/bin/64bit/obs64.exe"
cp "$SUSTITUTOS/chrome.exe" "$C/Program Files/Google/Chrome/Application/chrome.exe"
win reg add 'HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\chrome.exe' /ve \
    /d "$CHROME_WIN" /f >/dev/null
# OBS started once by hand: its WebSocket server's settings as it leaves them, server off.
APPDATA_UNIX="$C/users/$(id -un)/AppData/Roaming"
[ -d "$APPDATA_UNIX" ] || APPDATA_UNIX=$(find "$C/users" -maxdepth 3 -type d -name Roaming | head -n1)
mkdir -p "$APPDATA_UNIX/obs-studio/plugin_config/obs-websocket"
echo '{"server_enabled": false, "server_port": 4455, "auth_required": true, "server_password": ""}' \
    >"$APPDATA_UNIX/obs-studio/plugin_config/obs-websocket/config.json"
NOTAS="$SALIDA/cierres.txt"
PETICIONES="$SALIDA/peticiones.txt"
mkdir -p "$C/grabaciones"
: >"$NOTAS"
: >"$PETICIONES"
export SUSTITUTO_ANOTAR_CIERRE SUSTITUTO_SERVIDOR_OBS
SUSTITUTO_ANOTAR_CIERRE=$(ruta_win "$NOTAS")
# OBS opens its port a while after its window comes; the stand-in's server opens it once the
# file C:\puerto_abierto exists, so that the splash is seen waiting.
PUERTO_ABIERTO="$C/puerto_abierto"
SUSTITUTO_SERVIDOR_OBS="\"$(ruta_win "$SUSTITUTOS/servidor_obs.exe")\" --estado C:\\estado_obs.json --peticiones \"$(ruta_win "$PETICIONES")\" --grabaciones C:\\grabaciones --abrir-con C:\\puerto_abierto"
export WINEDLLOVERRIDES  # the stand-ins inherit the environment through the program

obs_cerrado_por_ventana() { grep -q '^obs64.exe ' "$NOTAS"; }

# primera --------------------------------------------------------------------------------
touch "$PUERTO_ABIERTO"
lanzar_programa primera es_ES.UTF-8
# The native information box is a Win32 dialog (class #32770); OBS is closed before it comes.
if caja=$(esperar_ventana tamborel.exe '$9 == "#32770"' 90); then
    read -r _ x y w h _ <<<"$caja"
    captura primera_caja
    visto "caja de la primera configuración: $(titulo_de "$caja")"
    [ -z "$(ventanas_de obs64.exe)" ] || fallo "OBS sigue abierto con la caja de la primera configuración"
    confirmar_caja "$x" "$y" "$w" "$h"
else
    fallo "no apareció la caja de la primera configuración"
fi
obs_cerrado_por_ventana || fallo "OBS no recibió el cierre por su ventana en la primera configuración"
if esperar_fin "$PID_PROGRAMA" 60; then
    [ "$ESTADO" = 0 ] || fallo "la primera configuración terminó con $ESTADO"
else
    fallo "la primera configuración no terminó"
fi
if video=$(esperar_ventana chrome.exe '$10 ~ /^https?:/' 20); then
    visto "vídeo de configuración abierto en Chrome: $(titulo_de "$video")"
    aux cerrar "$(cut -f1 <<<"$video")"
    esperar_sin_ventana chrome.exe '{ print }' 10 || fallo "la ventana del vídeo no se cerró"
else
    fallo "no se abrió el vídeo de configuración en Chrome"
fi
grep -q '^CreateScene ' "$PETICIONES" || fallo "no se creó la escena"

# panel_es, panel_en ---------------------------------------------------------------------
PANEL=""
# What the program asked of OBS since line N of the requests' file.
peticiones_desde() { tail -n +"$(($1 + 1))" "$PETICIONES"; }

caso_panel() {
    local idioma="$1" locale="$2" titulo_pip="$3" nombre="panel_$1" splash h x y w alto
    local encima desde pagina pip caja nota ruta ruta_unix segunda
    rm -f "$PUERTO_ABIERTO"
    lanzar_programa "$nombre" "$locale"
    # The splash, the program's first window, with the line of the stage it waits in: OBS's
    # port, which the stand-in opens late, as OBS does. Its band under the mark is dark but for
    # that line's letters.
    if splash=$(esperar_ventana tamborel.exe '$4 != 600 || $5 != 85' 60) &&
        esperar_linea "$nombre" " Intento 1: WebSocket aún no responde, esperando 2s..." 30; then
        read -r _ x y w alto _ <<<"$splash"
        captura "splash_$idioma"
        local luz
        luz=$(convert "$SALIDA/splash_$idioma.png" -crop "${w}x24+$x+$((y + alto - 28))" \
            -colorspace Gray -format '%[fx:maxima]' info: 2>/dev/null)
        awk -v l="${luz:-0}" 'BEGIN { exit !(l > 0.6) }' ||
            fallo "el splash no muestra la línea de su etapa ($idioma; luz $luz)"
        visto "splash ($idioma): ${w}x$alto con la línea de su etapa"
    else
        fallo "sin splash con la espera del puerto ($idioma)"
    fi
    touch "$PUERTO_ABIERTO"
    if ! PANEL=$(esperar_ventana tamborel.exe '$4 == 600 && $5 == 85' 90); then
        fallo "el panel no apareció ($idioma)"
        tr -d '\r' <"$SALIDA/$nombre.txt" >&2
        return 1
    fi
    # Qt's own texts in the user's language: the package carries them where the program looks.
    grep -q "No se encontraron las traducciones de Qt" "$SALIDA/$nombre.err" &&
        fallo "el programa no halló las traducciones de Qt del paquete ($idioma)"
    # A new window comes where the window system puts it; the panel takes its own place 100 ms
    # after it is built. Its place is read once it has taken it, or has had 10 s to.
    PANEL=$(esperar_ventana tamborel.exe "\$4 == 600 && \$5 == 85 && \$2 == $(((ANCHO - 600) / 2)) && \$3 == $((ALTO - 48 - 85))" 10) ||
        PANEL=$(esperar_ventana tamborel.exe '$4 == 600 && $5 == 85' 1)
    read -r h x y w alto encima _ <<<"$PANEL"
    PANEL_X=$x PANEL_Y=$y
    [ "$encima" = 1 ] || fallo "el panel no está siempre encima ($idioma)"
    [ "$x" = $(((ANCHO - 600) / 2)) ] && [ "$y" = $((ALTO - 48 - 85)) ] ||
        fallo "el panel está en $x,$y ($idioma), no centrado 48 px sobre el pie de la pantalla"
    esperar_sin_ventana tamborel.exe '$4 != 600 || $5 != 85' 10 || fallo "el splash sigue con el panel ($idioma)"
    sleep 1
    captura "panel_$idioma"
    visto "panel ($idioma) en $x,$y, 600x85, siempre encima"
    # OBS's window, minimised as soon as it came.
    [ "$(ventanas_de obs64.exe | cut -f7)" = 1 ] ||
        fallo "la ventana de OBS no está minimizada ($idioma): $(ventanas_de obs64.exe | tr '\t' ' ')"

    # A second start while this one runs: the named mutex stops it at once.
    LC_ALL="$locale" wine "$PROGRAMA_WIN" >"$SALIDA/segunda_$idioma.txt" 2>/dev/null &
    segunda=$!
    PIDS+=("$segunda")
    if esperar_fin "$segunda" 60; then
        [ "$ESTADO" = 0 ] || fallo "la segunda instancia terminó con $ESTADO ($idioma)"
        escribio "segunda_$idioma" " Panel ya está en ejecución. No se crea otra instancia." ||
            fallo "la segunda instancia no dijo que ya hay una en marcha ($idioma)"
    else
        fallo "la segunda instancia no terminó ($idioma)"
    fi
    [ "$(ventanas_de tamborel.exe | awk -F'\t' '$4 == 600 && $5 == 85' | wc -l)" = 1 ] ||
        fallo "hay más de un panel ($idioma)"

    # No PiP window yet: the record button explains instead of recording.
    desde=$(wc -l <"$PETICIONES")
    pulsar grabar
    if caja=$(esperar_ventana tamborel.exe "\$1 != $h" 20); then
        read -r _ x y w alto _ <<<"$caja"
        sleep 0.5
        captura "sin_pip_$idioma"
        visto "caja sin PiP ($idioma): $(titulo_de "$caja")"
        confirmar_caja "$x" "$y" "$w" "$alto"
        esperar_sin_ventana tamborel.exe "\$1 != $h" 10 || fallo "la caja sin PiP no se cerró ($idioma)"
    else
        fallo "sin ventana PiP el botón no mostró su caja ($idioma)"
    fi
    peticiones_desde "$desde" | grep -q '^StartRecord' && fallo "grabó sin ventana PiP ($idioma)"

    # The page's window and, on top of it, its PiP window, as Chrome makes them.
    wine "$SUSTITUTOS/chrome.exe" --titulo "tamborel-clip - Chromium" --x 0 --y 0 --ancho 800 \
        --alto 600 --vida 300 >/dev/null 2>&1 &
    PIDS+=("$!")
    esperar_ventana chrome.exe '$10 == "tamborel-clip - Chromium"' 20 >/dev/null ||
        fallo "sin ventana de página ($idioma)"
    wine "$SUSTITUTOS/chrome.exe" --titulo "$titulo_pip" --encima --sin-maximizar --x 1400 --y 700 \
        --ancho 480 --alto 270 --vida 300 >/dev/null 2>&1 &
    PIDS+=("$!")
    if pip=$(esperar_ventana chrome.exe "\$6 == 1 && \$4 == $((ANCHO * 3 / 4)) && \$5 == $((ALTO * 3 / 4))" 20); then
        visto "PiP ($idioma) a $(cut -f4,5 <<<"$pip" | tr '\t' x) en $(cut -f2,3 <<<"$pip" | tr '\t' ,)"
    else
        fallo "la ventana PiP no pasó a tres cuartos de la pantalla ($idioma): $(ventanas_de chrome.exe | tr '\t' ' ')"
    fi
    esperar_linea "$nombre" " Confirmado PiP ($titulo_pip, $((ANCHO * 3 / 4))x$((ALTO * 3 / 4))), escaneo detenido hasta que se cierre." 10 ||
        fallo "el escáner no confirmó la ventana PiP ($idioma)"
    peticiones_desde "$desde" | grep '^SetSceneItemTransform' | grep -q '"cropLeft":3' ||
        fallo "la captura no se ajustó al lienzo ($idioma)"
    pagina=$(ventanas_de chrome.exe | awk -F'\t' '$10 == "tamborel-clip - Chromium"')
    [ "$(cut -f2-5 <<<"$pagina")" = "$(printf '0\t0\t800\t600')" ] ||
        fallo "la ventana de la página cambió ($idioma): $(cut -f2-5 <<<"$pagina" | tr '\t' ' ')"

    # A 3-second limit, typed in, and the record button: OBS records and stops by itself.
    for campo in hh mm ss; do
        pulsar "$campo"
        xdotool key --clearmodifiers ctrl+a type "$([ $campo = ss ] && echo 3 || echo 0)"
    done
    pulsar grabar
    esperar_linea_peticion() {
        local tipo="$1" segundos="$2" i
        for ((i = 0; i < segundos * 4; i++)); do
            peticiones_desde "$desde" | grep -q "^$tipo " && return 0
            sleep 0.25
        done
        return 1
    }
    esperar_linea_peticion StartRecord 20 && visto "grabando ($idioma)" || fallo "no empezó a grabar ($idioma)"
    esperar_linea_peticion StopRecord 20 && visto "grabación detenida por el límite ($idioma)" ||
        fallo "el límite no detuvo la grabación ($idioma)"
    # The browser's sound alone: the application-audio input aimed at the PiP window as the
    # capture is (OBS's "<title>:<class>:<exe>"), matched by executable, before the start; OBS's
    # global sources muted before it and put back after the stop.
    local sonido
    sonido=$(peticiones_desde "$desde" | grep '^CreateInput ' | grep -F '"inputName":"Sonido del navegador tamborel"' | head -n1)
    [ -n "$sonido" ] || fallo "no se pidió la fuente de sonido del navegador ($idioma)"
    jq -e --arg v "$titulo_pip:Chrome_WidgetWin_1:chrome.exe" \
        '.inputKind == "wasapi_process_output_capture" and .inputSettings.window == $v and
         .inputSettings.priority == 2 and .sceneName == "Escena_tamborel"' \
        <<<"${sonido#CreateInput }" >/dev/null ||
        fallo "la fuente de sonido no apunta al navegador de la ventana PiP ($idioma): $sonido"
    [ "$(peticiones_desde "$desde" | grep -E '^(SetInputMute|StartRecord|StopRecord) ' |
        sed -E 's/^(SetInputMute) .*"inputMuted":(true|false).*/\1 \2/; s/^(StartRecord|StopRecord) .*/\1/' |
        tr '\n' ' ')" = "SetInputMute true SetInputMute true StartRecord StopRecord SetInputMute false SetInputMute false " ] ||
        fallo "las fuentes globales no se silenciaron solo durante la grabación ($idioma): $(peticiones_desde "$desde" | grep -E '^(SetInputMute|StartRecord|StopRecord) ' | cut -c1-80 | tr '\n' '|')"
    [ -n "$sonido" ] && visto "sonido del navegador pedido a OBS ($idioma): ${sonido:0:200}"
    # The saved note: a window of the panel's, just above it, naming the recording's file.
    if nota=$(esperar_ventana tamborel.exe "\$1 != $h && \$3 + \$5 <= $PANEL_Y && \$3 + \$5 > $PANEL_Y - 40" 10); then
        sleep 0.5
        captura "nota_$idioma"
        visto "nota de grabación guardada ($idioma): $(cut -f4,5 <<<"$nota" | tr '\t' x) en $(cut -f2,3 <<<"$nota" | tr '\t' ,)"
    else
        fallo "no apareció la nota de grabación guardada ($idioma)"
    fi
    ruta=$(tr -d '\r' <"$SALIDA/$nombre.txt" | sed -n 's/^ Grabación guardada en //p' | tail -n1)
    ruta_unix=$(winepath -u "$ruta" 2>/dev/null)
    if [ -n "$ruta" ] && [ -f "$ruta_unix" ]; then
        visto "la grabación está en $ruta"
    else
        fallo "la línea de la grabación no nombra un archivo que exista ($idioma): '$ruta'"
    fi
    # The closing sweep: the PiP window closed through its window, the page's left alone.
    esperar_sin_ventana chrome.exe "\$10 == \"$titulo_pip\"" 10 || fallo "la ventana PiP sigue abierta ($idioma)"
    grep -qxF "chrome.exe $titulo_pip" "$NOTAS" || fallo "la ventana PiP no recibió WM_CLOSE ($idioma)"
    grep -q "^chrome.exe tamborel-clip" "$NOTAS" && fallo "se pidió cerrar la ventana de la página ($idioma)"
    [ -n "$(ventanas_de chrome.exe | awk -F'\t' '$10 == "tamborel-clip - Chromium"')" ] ||
        fallo "la ventana de la página se cerró ($idioma)"

    # The panel closed with a click: OBS asked to close through its window, status 0.
    : >"$NOTAS"
    pulsar cerrar
    if esperar_fin "$PID_PROGRAMA" 60; then
        [ "$ESTADO" = 0 ] || fallo "el panel terminó con $ESTADO ($idioma)"
    else
        fallo "el programa no terminó tras cerrar el panel ($idioma)"
    fi
    obs_cerrado_por_ventana || fallo "OBS no recibió el cierre por su ventana ($idioma)"
    esperar_sin_ventana obs64.exe '{ print }' 20 || fallo "OBS sigue abierto ($idioma)"
    escribio "$nombre" " OBS cerrado correctamente por ventana." || fallo "falta la línea del cierre de OBS ($idioma)"
    aux cerrar "$(cut -f1 <<<"$pagina")"
    esperar_sin_ventana chrome.exe '{ print }' 10 || fallo "la ventana de la página no se cerró ($idioma)"
    : >"$NOTAS"
}

caso_panel es es_ES.UTF-8 "Imagen en imagen"
caso_panel en en_US.UTF-8 "Picture in picture"

# registros ------------------------------------------------------------------------------
# Each run left its log file in %LOCALAPPDATA%\Tamborel\logs: the panel runs' files hold
# exactly the lines the runs wrote, and none holds the WebSocket password the first
# configuration gave OBS.
LOGS="$C/users/$USUARIO/AppData/Local/Tamborel/logs"
clave=$(sed -n 's/.*"server_password": *"\([^"]*\)".*/\1/p' \
    "$APPDATA_UNIX/obs-studio/plugin_config/obs-websocket/config.json")
[ -n "$clave" ] || fallo "OBS no recibió contraseña; no hay con qué comprobar los registros"
mapfile -t registros < <(find "$LOGS" -name 'tamborel-*.log' 2>/dev/null | sort)
[ "${#registros[@]}" -ge 4 ] || fallo "hay ${#registros[@]} registros en $LOGS, no uno por arranque"
for nombre in panel_es panel_en; do
    hallado=""
    for archivo in "${registros[@]}"; do
        cmp -s <(tr -d '\r' <"$archivo" | grep -v '^$' ) \
               <(tr -d '\r' <"$SALIDA/$nombre.txt" | grep -v '^$') && hallado=$archivo
    done
    [ -n "$hallado" ] || fallo "ningún registro tiene las líneas de $nombre"
done
for archivo in "${registros[@]}"; do
    [ -n "$clave" ] && grep -qF -- "$clave" "$archivo" && fallo "$(basename "$archivo") tiene la contraseña"
done
[ "$FALLOS" -eq 0 ] && visto "registros: ${#registros[@]} archivos en $LOGS, con sus líneas y sin la contraseña"

# desinstalado ---------------------------------------------------------------------------
# The uninstaller copies itself away and runs from there, so it is not waited for: its work is.
win "$CARPETA_PROGRAMA/Uninstall.exe" /S
for ((i = 0; i < 120; i++)); do
    [ -e "$CARPETA_PROGRAMA" ] || break
    sleep 0.25
done
[ -e "$CARPETA_PROGRAMA" ] && fallo "quedó la carpeta del programa: $(find "$CARPETA_PROGRAMA" | head -5 | tr '\n' ' ')"
[ -e "$MENU" ] && fallo "quedó la entrada del menú Inicio"
win reg query "$CLAVE_DESINSTALAR" >/dev/null 2>&1 && fallo "quedó la entrada de desinstalación"
[ "$FALLOS" -eq 0 ] && visto "desinstalado sin dejar nada"

if [ "$FALLOS" -gt 0 ]; then
    echo "$FALLOS fallos; capturas y líneas en $SALIDA"
    exit 1
fi
echo "El programa instalado funciona de principio a fin bajo Wine; capturas en $SALIDA"

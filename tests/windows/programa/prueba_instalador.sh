#!/usr/bin/env bash
# The Windows installer as a user meets it, in a throw-away Wine prefix on a virtual display of
# the test's own (Wine's X11 driver, Tahoma). Cases:
#   a_mano_100, a_mano_150  the installer run by hand at 100 % and at 150 % (LogPixels 144):
#                every page in turn (welcome, licence, folder, finish), each saved as a
#                screenshot; at 150 % the window is drawn half as large again (DPI-aware,
#                not stretched); the finish page's "Run Tamborel", left ticked, starts the
#                installed program (whose "OBS Studio not installed" box is confirmed)
#   por_usuario  /S: into %LOCALAPPDATA%\Programs\Tamborel, the uninstall entry in HKCU with
#                numeric NoModify, NoRepair and EstimatedSize, nothing in HKLM
#   en_marcha    with tamborel.exe running, the installer and the uninstaller (/S) end with
#                status 2 and leave every file; once it is closed both work
#   actualizar   an older build (version 0.0.9, one more file) installed, then this one over
#                it: only this build's files are left, and the entry's version is this one's
#   desinstalar  the uninstaller (/S) leaves no folder, Start-menu entry or registry key of
#                ours; the user's settings in %APPDATA%\TamborelCore stay
#   todos        /AllUsers: into Program Files, the entry in HKLM; an administrator's plain run
#                over it replaces it in place (no second copy for the user); removed cleanly
#
#   tests/windows/programa/prueba_instalador.sh INSTALADOR CARPETA_NSIS [SALIDA]
# CARPETA_NSIS is CPack's NSIS work folder (build/paquete-windows/_CPack_Packages/win64/NSIS),
# whose script and staged files the older build is made from.
set -uo pipefail
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
RAIZ="$(cd "$DIR/../../.." && pwd)"
# shellcheck source=../../real/pantalla.sh
source "$DIR/../../real/pantalla.sh"

if [ $# -lt 2 ]; then
    echo "uso: $0 INSTALADOR CARPETA_NSIS [SALIDA]" >&2
    exit 2
fi
if [ -z "${INSTALADOR_WINDOWS_DENTRO:-}" ]; then
    instalador=$(readlink -f "$1")
    nsis=$(readlink -f "$2")
    salida=$(mkdir -p "${3:-build/windows-instalador}" && readlink -f "${3:-build/windows-instalador}")
    pantalla_iniciar 1280 900 || exit 1
    export INSTALADOR_WINDOWS_DENTRO=1
    pantalla_aislada bash "$0" "$instalador" "$nsis" "$salida"
    estado=$?
    pantalla_detener
    exit $estado
fi

INSTALADOR=$1
NSIS=$2
SALIDA=$3
rm -f "$SALIDA"/*.png "$SALIDA"/*.txt

# shellcheck source=../../comun/informe.sh
source "$DIR/../../comun/informe.sh"

export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d /tmp/tamborel-wine-instalador.XXXXXX)
TRABAJO=$(mktemp -d /tmp/tamborel-instalador-viejo.XXXXXX)
C="$WINEPREFIX/drive_c"
PIDS=()
terminar() {
    local pid
    for pid in "${PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    rm -rf "$WINEPREFIX" "$TRABAJO"
}
trap terminar EXIT

win() { wine "$@" 2>/dev/null | tr -d '\r'; }

wineboot -i >/dev/null 2>&1
wineserver -w
cp /usr/share/wine/fonts/tahoma*.ttf "$C/windows/Fonts/" || fallo "sin las fuentes de Wine"
USUARIO=$(win cmd /c 'echo %USERNAME%')
CARPETA="$C/users/$USUARIO/AppData/Local/Programs/Tamborel"
MENU="$C/users/$USUARIO/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tamborel"
AJUSTES="$C/users/$USUARIO/AppData/Roaming/TamborelCore"
CARPETA_TODOS="$C/Program Files/Tamborel"
MENU_TODOS="$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Tamborel"
ENTRADA='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tamborel'
version=$(sed -n 's/^!define VERSION "\(.*\)"$/\1/p' "$NSIS/project.nsi")
# What this build installs, one path a line, as the package's own files list it.
ARCHIVOS=$(cd "$NSIS/$(basename "${INSTALADOR%.exe}")" && find . -type f | cut -c3- | sort)
visto "prefijo listo; usuario $USUARIO; versión $version"

archivos_en() { (cd "$1" 2>/dev/null && find . -type f ! -name Uninstall.exe | cut -c3- | sort); }
valor() { win reg query "$1\\$ENTRADA" /v "$2" | awk -v v="$2" '$1 == v { $1 = ""; print substr($0, 2) }'; }
hay_clave() { win reg query "$1" >/dev/null 2>&1; }

# The installer's window, by its X class (Wine names it after the executable), and the moment
# its picture has changed from BEFORE and then held still: the next page fully drawn.
ventana_instalador() { xdotool search --onlyvisible --classname "$1" 2>/dev/null | tail -1; }
foto() { import -window "$1" "png:$2" 2>/dev/null; }
esperar_pagina() {
    local id="$1" antes="$2" destino="$3" i previa="$TRABAJO/previa.png"
    for ((i = 0; i < 240; i++)); do
        foto "$id" "$destino" || { sleep 0.25; continue; }
        if [ -z "$antes" ] || ! cmp -s "$destino" "$antes"; then
            if [ -f "$previa" ] && cmp -s "$destino" "$previa"; then return 0; fi
            cp "$destino" "$previa"
        fi
        sleep 0.25
    done
    return 1
}

# The run by hand at one scale: Return takes the default button of each page (Next, I Agree,
# Install, Finish with "Run Tamborel" ticked).
a_mano() {
    local escala="$1" id clase previa="" pagina i
    clase=$(basename "$INSTALADOR")
    wine "$INSTALADOR" >/dev/null 2>&1 &
    PIDS+=($!)
    for ((i = 0; i < 120; i++)); do
        id=$(ventana_instalador "$clase")
        [ -n "$id" ] && break
        sleep 0.25
    done
    [ -n "$id" ] || { fallo "a mano $escala: no apareció el instalador"; return; }
    for pagina in bienvenida licencia carpeta final; do
        if ! esperar_pagina "$id" "$previa" "$SALIDA/instalador_${escala}_$pagina.png"; then
            fallo "a mano $escala: la página $pagina no llegó"
            return
        fi
        previa="$SALIDA/instalador_${escala}_$pagina.png"
        [ "$pagina" = final ] && break
        xdotool windowactivate --sync "$id" key Return 2>/dev/null || fallo "sin tecla en $pagina"
    done
    [ -f "$CARPETA/tamborel.exe" ] || fallo "a mano $escala: no se instaló tamborel.exe"
    xdotool windowactivate --sync "$id" key Return 2>/dev/null
    # "Run Tamborel": the program starts and, without OBS, shows its box.
    local caja=""
    for ((i = 0; i < 120; i++)); do
        caja=$(xdotool search --onlyvisible --classname tamborel.exe 2>/dev/null | tail -1)
        [ -n "$caja" ] && break
        sleep 0.5
    done
    if [ -n "$caja" ]; then
        visto "a mano $escala: «Run Tamborel» abrió el programa"
        foto "$caja" "$SALIDA/instalador_${escala}_programa.png"
        xdotool windowactivate --sync "$caja" key Return 2>/dev/null
    else
        fallo "a mano $escala: «Run Tamborel» no abrió el programa"
    fi
    wineserver -w
}

# a_mano_100, a_mano_150 ----------------------------------------------------------------
a_mano 100
win "$CARPETA/Uninstall.exe" /S "_?=$(winepath -w "$CARPETA" 2>/dev/null)"
rm -f "$CARPETA/Uninstall.exe"
rmdir "$CARPETA" 2>/dev/null
win reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
wineserver -k 2>/dev/null
wineserver -w
a_mano 150
win reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null
wineserver -k 2>/dev/null
wineserver -w
read -r ancho_100 _ < <(identify -format '%w %h\n' "$SALIDA/instalador_100_licencia.png" 2>/dev/null)
read -r ancho_150 _ < <(identify -format '%w %h\n' "$SALIDA/instalador_150_licencia.png" 2>/dev/null)
# Windows draws a DPI-aware program itself at 150 %, a larger window; one it stretches keeps
# its 100 % size to Wine.
if [ -n "${ancho_100:-}" ] && [ -n "${ancho_150:-}" ]; then
    [ $((ancho_150 * 100)) -ge $((ancho_100 * 140)) ] ||
        fallo "a 150 % el instalador mide $ancho_150 px de ancho, a 100 % $ancho_100"
    visto "instalador: $ancho_100 px a 100 %, $ancho_150 px a 150 %"
fi
win "$CARPETA/Uninstall.exe" /S "_?=$(winepath -w "$CARPETA" 2>/dev/null)"
rm -f "$CARPETA/Uninstall.exe"
rmdir "$CARPETA" 2>/dev/null

# por_usuario ---------------------------------------------------------------------------
win "$INSTALADOR" /S
estado=$?
[ "$estado" = 0 ] || fallo "por usuario: el instalador terminó con $estado"
[ "$(archivos_en "$CARPETA")" = "$ARCHIVOS" ] || fallo "por usuario: los archivos instalados no son los del paquete"
cmp -s "$CARPETA/LICENSE" "$RAIZ/LICENSE" || fallo "por usuario: sin LICENSE"
[ -f "$MENU/Tamborel.lnk" ] || fallo "por usuario: sin entrada en el menú Inicio del usuario"
for dato in NoModify NoRepair EstimatedSize; do
    grep -q '^REG_DWORD 0x[0-9a-f]*[1-9a-f]' <<<"$(valor HKCU "$dato")" ||
        fallo "por usuario: $dato no es un número: $(valor HKCU "$dato")"
done
kb=$(( $(valor HKCU EstimatedSize | awk '{ print $2 }') ))
kb_reales=$(du -sk "$CARPETA" | cut -f1)
[ "$kb" -ge $((kb_reales * 9 / 10)) ] && [ "$kb" -le $((kb_reales * 11 / 10)) ] ||
    fallo "por usuario: EstimatedSize $kb KB, la carpeta $kb_reales KB"
[ "$(valor HKCU DisplayVersion)" = "REG_SZ $version" ] || fallo "por usuario: DisplayVersion"
grep -qi 'Uninstall.exe" /S' <<<"$(valor HKCU QuietUninstallString)" || fallo "por usuario: sin QuietUninstallString"
hay_clave "HKLM\\$ENTRADA" && fallo "por usuario: escribió en HKLM"
visto "por usuario: $(wc -l <<<"$ARCHIVOS") archivos, EstimatedSize $kb KB"

# en_marcha -----------------------------------------------------------------------------
wine "$CARPETA/tamborel.exe" >/dev/null 2>&1 &
PIDS+=($!)
for ((i = 0; i < 120; i++)); do
    caja=$(xdotool search --onlyvisible --classname tamborel.exe 2>/dev/null | tail -1)
    [ -n "$caja" ] && break
    sleep 0.5
done
[ -n "$caja" ] || fallo "en marcha: el programa no abrió su caja"
win "$INSTALADOR" /S
estado=$?
[ "$estado" = 2 ] || fallo "en marcha: el instalador terminó con $estado, no 2"
# _?= runs the uninstaller in place and waits for it.
win "$CARPETA/Uninstall.exe" /S "_?=$(winepath -w "$CARPETA" 2>/dev/null)"
estado=$?
[ "$estado" = 2 ] || fallo "en marcha: el desinstalador terminó con $estado, no 2"
[ "$(archivos_en "$CARPETA")" = "$ARCHIVOS" ] || fallo "en marcha: faltan archivos tras los intentos"
[ -f "$CARPETA/Uninstall.exe" ] || fallo "en marcha: el desinstalador se borró"
xdotool windowactivate --sync "$caja" key Return 2>/dev/null
wineserver -w
visto "en marcha: instalar y desinstalar rehusados con estado 2"

# actualizar ----------------------------------------------------------------------------
# The older build: this build's script and files, as version 0.0.9 with one more file.
viejo="$TRABAJO/viejo"
cp -r "$NSIS/$(basename "${INSTALADOR%.exe}")" "$viejo"
echo "de la versión anterior" >"$viejo/obsoleto.txt"
sed -e "s|^!define VERSION \".*\"|!define VERSION \"0.0.9\"|" \
    -e "s|^!define INST_DIR \".*\"|!define INST_DIR \"$viejo\"|" \
    -e "s|^OutFile .*|OutFile \"$TRABAJO/tamborel-0.0.9-win64.exe\"|" \
    -e 's|^\( *\)Delete "\$INSTDIR\\Uninstall.exe"|&\n\1Delete "$INSTDIR\\obsoleto.txt"|' \
    "$NSIS/project.nsi" >"$TRABAJO/viejo.nsi"
makensis -V1 "$TRABAJO/viejo.nsi" >"$SALIDA/makensis_viejo.txt" 2>&1 || fallo "no se pudo hacer la versión anterior"
win "$CARPETA/Uninstall.exe" /S "_?=$(winepath -w "$CARPETA" 2>/dev/null)"
rm -f "$CARPETA/Uninstall.exe"
rmdir "$CARPETA" 2>/dev/null
win "$TRABAJO/tamborel-0.0.9-win64.exe" /S
[ -f "$CARPETA/obsoleto.txt" ] || fallo "actualizar: la versión anterior no se instaló"
[ "$(valor HKCU DisplayVersion)" = "REG_SZ 0.0.9" ] || fallo "actualizar: la anterior no es la 0.0.9"
win "$INSTALADOR" /S
estado=$?
[ "$estado" = 0 ] || fallo "actualizar: el instalador terminó con $estado"
[ "$(archivos_en "$CARPETA")" = "$ARCHIVOS" ] ||
    fallo "actualizar: quedan archivos que no son de esta versión: $(diff <(archivos_en "$CARPETA") <(echo "$ARCHIVOS") | tr '\n' ' ')"
[ "$(valor HKCU DisplayVersion)" = "REG_SZ $version" ] || fallo "actualizar: la entrada no es de $version"
visto "actualizar: de 0.0.9 a $version, sólo los archivos de $version"

# desinstalar ---------------------------------------------------------------------------
mkdir -p "$AJUSTES"
echo "{}" >"$AJUSTES/configuracion_tamborel.json"
win "$CARPETA/Uninstall.exe" /S
for ((i = 0; i < 120; i++)); do
    [ -e "$CARPETA" ] || break
    sleep 0.25
done
[ -e "$CARPETA" ] && fallo "desinstalar: quedó $(find "$CARPETA" | head -5 | tr '\n' ' ')"
[ -e "$MENU" ] && fallo "desinstalar: quedó la entrada del menú Inicio"
for clave in "HKCU\\$ENTRADA" 'HKCU\Software\Tamborel' "HKLM\\$ENTRADA" 'HKLM\Software\Tamborel'; do
    hay_clave "$clave" && fallo "desinstalar: quedó $clave"
done
[ -f "$AJUSTES/configuracion_tamborel.json" ] || fallo "desinstalar: se llevó los ajustes del usuario"
visto "desinstalar: nada nuestro queda; los ajustes del usuario siguen"

# todos ---------------------------------------------------------------------------------
win "$INSTALADOR" /S /AllUsers
estado=$?
[ "$estado" = 0 ] || fallo "todos: el instalador terminó con $estado"
[ "$(archivos_en "$CARPETA_TODOS")" = "$ARCHIVOS" ] || fallo "todos: los archivos no están en Program Files"
[ -f "$MENU_TODOS/Tamborel.lnk" ] || fallo "todos: sin entrada en el menú Inicio de todos"
hay_clave "HKLM\\$ENTRADA" || fallo "todos: sin entrada en HKLM"
hay_clave "HKCU\\$ENTRADA" && fallo "todos: escribió la entrada en HKCU"
# An administrator's plain run over it (an earlier package's kind) replaces it in place.
win "$INSTALADOR" /S
[ "$(archivos_en "$CARPETA_TODOS")" = "$ARCHIVOS" ] || fallo "todos: la reinstalación dejó otros archivos"
hay_clave "HKCU\\$ENTRADA" && fallo "todos: la reinstalación hizo una segunda copia para el usuario"
[ -e "$CARPETA" ] && fallo "todos: la reinstalación instaló también en la carpeta del usuario"
win "$CARPETA_TODOS/Uninstall.exe" /S "_?=$(winepath -w "$CARPETA_TODOS" 2>/dev/null)"
rm -f "$CARPETA_TODOS/Uninstall.exe"
rmdir "$CARPETA_TODOS" 2>/dev/null
[ -e "$CARPETA_TODOS" ] && fallo "todos: quedó la carpeta"
[ -e "$MENU_TODOS" ] && fallo "todos: quedó la entrada del menú Inicio"
hay_clave "HKLM\\$ENTRADA" && fallo "todos: quedó la entrada en HKLM"
visto "todos: instalado en Program Files y quitado"

if [ "$FALLOS" -gt 0 ]; then
    echo "$FALLOS fallos en el instalador; capturas en $SALIDA"
    exit 1
fi
echo "El instalador instala, actualiza y quita Tamborel bajo Wine; capturas en $SALIDA"

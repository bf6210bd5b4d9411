#!/usr/bin/env bash
# What Windows reads from the package's executables without running them, read back with
# MinGW's windres from the built files: tamborel.exe's version resource (Explorer's Details
# page, Task Manager's name), its application manifest (themed common controls, Windows 10/11,
# per-monitor DPI awareness, no elevation, UTF-8 as the active code page) and its icon under
# the name Qt's window class loads (IDI_ICON1); the installer's version resource.
#   tests/windows/programa/comprobar_pe.sh TAMBOREL_EXE INSTALADOR VERSION
set -uo pipefail
DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../comun/informe.sh
source "$DIR/../../comun/informe.sh"
if [ $# -ne 3 ]; then
    echo "uso: $0 TAMBOREL_EXE INSTALADOR VERSION" >&2
    exit 2
fi
programa=$1 instalador=$2 version=$3
windres=${WINDRES:-x86_64-w64-mingw32-windres}
cuatro="$version.0"
comas=$(tr . , <<<"$cuatro" | sed 's/,/, /g')

# The resources as windres writes them back as a script: one VALUE line per field.
volcado() { "$windres" -i "$1" -O rc 2>/dev/null; }
campo() { grep -F "VALUE \"$2\"," <<<"$1" | sed 's/.*", "\(.*\)"$/\1/' | head -1; }
espera_campo() {
    local recursos="$1" cual="$2" nombre="$3" esperado="$4" hallado
    hallado=$(campo "$recursos" "$nombre")
    [ "$hallado" = "$esperado" ] || fallo "$cual: $nombre es «$hallado», no «$esperado»"
}

exe=$(volcado "$programa")
[ -n "$exe" ] || fallo "tamborel.exe: windres no lee sus recursos"
grep -q "FILEVERSION $comas\$" <<<"$exe" || fallo "tamborel.exe: FILEVERSION no es $cuatro"
grep -q "PRODUCTVERSION $comas\$" <<<"$exe" || fallo "tamborel.exe: PRODUCTVERSION no es $cuatro"
while IFS='|' read -r nombre esperado; do
    espera_campo "$exe" tamborel.exe "$nombre" "$esperado"
done <<EOT
ProductName|Tamborel
CompanyName|The Tamborel authors
FileDescription|Tamborel
FileVersion|$cuatro
ProductVersion|$version
OriginalFilename|tamborel.exe
InternalName|tamborel
EOT
grep -F 'VALUE "LegalCopyright",' <<<"$exe" | grep -q 'Copyright (c) .* the Tamborel authors' ||
    fallo "tamborel.exe: sin LegalCopyright de los autores de Tamborel"
grep -qx '"IDI_ICON1" 14 /\* RT_GROUP_ICON \*/' <<<"$exe" || fallo "tamborel.exe: sin el icono IDI_ICON1"

# The manifest: resource 1 of type 24, its text joined back from windres's string lines.
manifiesto=$(awk '/^1 24 \/\* RT_MANIFEST \*\//{m=1; next} m && /^BEGIN/{next} m && /^END/{exit} m' <<<"$exe" |
             sed 's/^ *"//; s/"$//; s/""/"/g; s/\\n$//')
[ -n "$manifiesto" ] || fallo "tamborel.exe: sin manifiesto"
for entrada in \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    'publicKeyToken="6595b64144ccf1df"' \
    '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
    '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>' \
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
    '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' \
    "version=\"$cuatro\""; do
    grep -qF -- "$entrada" <<<"$(tr -s ' \n' ' ' <<<"$manifiesto")" || fallo "manifiesto sin: $entrada"
done
# Well formed, as Windows's loader refuses a program whose manifest is not.
if command -v xmllint >/dev/null; then
    xmllint --noout - <<<"$manifiesto" 2>/dev/null || fallo "el manifiesto no es XML bien formado"
fi

inst=$(volcado "$instalador")
[ -n "$inst" ] || fallo "instalador: windres no lee sus recursos"
grep -q "FILEVERSION $comas\$" <<<"$inst" || fallo "instalador: FILEVERSION no es $cuatro"
while IFS='|' read -r nombre esperado; do
    espera_campo "$inst" instalador "$nombre" "$esperado"
done <<EOT
ProductName|Tamborel
CompanyName|The Tamborel authors
FileVersion|$cuatro
ProductVersion|$version
OriginalFilename|$(basename "$instalador")
FileDescription|Tamborel $version Setup
EOT
# The installer's own manifest (NSIS writes it): DPI-aware, so Windows does not stretch it.
textos=$(strings "$instalador")
grep -q '<dpiAware[^>]*>true</dpiAware>' <<<"$textos" ||
    fallo "instalador: su manifiesto no declara DPI"

if [ "$FALLOS" -gt 0 ]; then
    echo "$FALLOS fallos en los recursos de Windows"
    exit 1
fi
visto "tamborel.exe y el instalador llevan su versión $version, el manifiesto y el icono"

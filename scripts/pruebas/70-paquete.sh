#!/usr/bin/env bash
# The Debian package: made with cpack from the plain build's install rules, unpacked into a
# throw-away root with dpkg -x (never installed on this system), and checked there: the
# program in usr/bin, every resource in usr/share/tamborel (where the program's resource lookup
# looks, beside its bin/), the desktop entry and its icon, the licence and third-party notices
# in usr/share/doc/tamborel, and dependencies the system can meet.
set -euo pipefail
cd "$(dirname "$0")/../.."
normal=build/normal
salida=build/paquete

# The plain stage has normally just built this; building again only fills what is missing.
cmake --preset normal >/dev/null
cmake --build --preset programa -j"${TAMBOREL_NUCLEOS:-$(nproc)}"

rm -rf "$salida"
mkdir -p "$salida"
cpack -G DEB --config "$normal/CPackConfig.cmake" -B "$salida" >"$salida/cpack.log" 2>&1 \
    || { cat "$salida/cpack.log"; exit 1; }
paquete=$(ls "$salida"/tamborel_*.deb)
echo "Paquete: $paquete"

fallos=0
falla() { echo "FALLO: $*"; fallos=$((fallos + 1)); }

raiz=$(mktemp -d)
trap 'rm -rf "$raiz"' EXIT
dpkg-deb -x "$paquete" "$raiz"

programa="$raiz/usr/bin/tamborel"
[ -x "$programa" ] || falla "usr/bin/tamborel is missing or not executable"
recursos="$raiz/usr/bin/../share/tamborel"
cmake -DCARPETA="$recursos" -DPDFINFO="$(command -v pdfinfo || true)" \
      -DPDFTOTEXT="$(command -v pdftotext || true)" -DPDFTOPPM="$(command -v pdftoppm || true)" \
      -P resources/comprobar_recursos.cmake || falla "resources in usr/share/tamborel"
escritorio="$raiz/usr/share/applications/tamborel.desktop"
[ -f "$escritorio" ] || falla "the desktop entry is missing"
if [ -f "$escritorio" ] && command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$escritorio" || falla "the desktop entry does not validate"
fi
if ! grep -qx 'Exec=tamborel' "$escritorio" || ! grep -qx 'Icon=tamborel' "$escritorio"; then
    falla "the desktop entry does not start tamborel with the tamborel icon"
fi
cmp -s "$raiz/usr/share/icons/hicolor/256x256/apps/tamborel.png" "$recursos/tamborel.png" \
    || falla "the 256 px theme icon is not the product mark"

# The licence and the notices of what the package links, where Debian keeps a package's.
doc="$raiz/usr/share/doc/tamborel"
cmp -s "$doc/LICENSE" LICENSE || falla "usr/share/doc/tamborel/LICENSE is not the project's licence"
for aviso in THIRD-PARTY-NOTICES.txt LGPL-3.txt GPL-3.txt; do
    cmp -s "$doc/$aviso" "licencias/$aviso" || falla "usr/share/doc/tamborel/$aviso is missing"
done
grep -q 'OpenSSL' "$doc/THIRD-PARTY-NOTICES.txt" 2>/dev/null ||
    falla "the notices do not name OpenSSL, which the program links"

# Every library the program needs is named by the package, and apt knows every package named.
if [ -x "$programa" ]; then
    if ldd "$programa" | grep -q 'not found'; then
        falla "libraries not found: $(ldd "$programa" | grep 'not found' | tr -s ' \t' ' ')"
    fi
fi
depende=$(dpkg-deb -f "$paquete" Depends)
echo "Depends: $depende"
for necesario in libqt6widgets6 libqt6gui6 libqt6core6 libssl3 libxcb1; do
    grep -q "\b$necesario\b" <<<"$depende" || falla "Depends lacks $necesario"
done
for nombre in $(tr ',|' '\n' <<<"$depende" | sed 's/(.*)//; s/:any//' | tr -d ' ' | sort -u); do
    apt-cache show "$nombre" >/dev/null 2>&1 || falla "no package $nombre is known to apt"
done

if [ "$fallos" -gt 0 ]; then
    echo "$fallos fallos en el paquete"
    exit 1
fi
echo "El paquete instala el programa, sus recursos, la entrada de escritorio y el icono."

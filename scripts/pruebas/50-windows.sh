#!/usr/bin/env bash
# Windows: the Qt-free parts cross-built with MinGW-w64 and the Win32 back end tested under
# Wine, with no display (Wine's null graphics driver), in a throw-away Wine prefix; then the
# whole program, tamborel.exe, cross-built with Qt (preset mingw-qt), packaged (a zip and an
# NSIS installer), its Windows resources read back (tests/windows/programa/comprobar_pe.sh),
# the installer tried by hand and silently (prueba_instalador.sh), and the package installed in
# a Wine prefix of its own and run end to end on a virtual display (prueba_programa.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
b=build/mingw
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"

# The Win32 tests, their stand-in programs and the unit tests that also run as Windows
# programs (label windows; tests/CMakeLists.txt names them). The preset builds at -O1: these
# builds are for testing, and Beast at -O2 doubles the compile time.
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j"$nucleos"

# The Qt for Windows that the program is built against, in build/qt6-mingw (where the preset
# mingw-qt looks): the machine's shared build when one lies beside this clone, else built from
# Debian's source package (scripts/construir_qt6_mingw.sh, about 6 minutes on 12 cores).
qt=build/qt6-mingw
compartido=../shared/qt6-mingw/qt6-mingw-6.4.2.tar.xz
if [ ! -f "$qt/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    if [ -f "$compartido" ]; then
        mkdir -p build
        tar -xJf "$compartido" -C build
    else
        TAMBOREL_NUCLEOS="$nucleos" bash scripts/construir_qt6_mingw.sh
    fi
fi
cmake --preset mingw-qt >/dev/null
cmake --build --preset mingw-qt -j"$nucleos"
paquete=build/paquete-windows
rm -rf "$paquete"
cpack --config build/mingw-qt/CPackConfig.cmake -B "$paquete" >"build/mingw-qt/cpack.log" 2>&1 ||
    { cat build/mingw-qt/cpack.log; exit 1; }
instalador=$(ls "$paquete"/tamborel-*-win64.exe)
ls -l "$instalador" "${instalador%.exe}.zip"
# What Windows reads from the files themselves: version resources, manifest, icon.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/mingw-qt/CPackConfig.cmake)
bash tests/windows/programa/comprobar_pe.sh build/mingw-qt/app/tamborel.exe "$instalador" "$version"

prefijo=$(mktemp -d /tmp/tamborel-wine.XXXXXX)
export WINEPREFIX="$prefijo" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
limpiar() {
    wineserver -k 2>/dev/null || true
    rm -rf "$prefijo"
}
trap limpiar EXIT
# The prefix is made first; its desktop process (explorer.exe) must then start anew, under the
# null graphics driver, or windows made later are on a desktop that no one else sees.
wineboot -i >/dev/null 2>&1
# Drive D:, a folder of the prefix's own, for OBS installed away from C:.
mkdir -p "$prefijo/unidad_d"
ln -sfn "$prefijo/unidad_d" "$prefijo/dosdevices/d:"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w
# Wine's own processes (the server, services, the desktop) outlive the program that started
# them and keep its output open: started here with output to /dev/null, they keep off
# ctest's pipes (ctest would otherwise wait for them forever). A stand-in window that ends
# after one second brings the desktop up.
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1
wine "$b/tests/windows/chrome.exe" --vida 1 >/dev/null 2>&1

# Wine's own errors (a library it cannot load, a start that fails) go to the test's output,
# which ctest shows for a test that fails: under WINEDEBUG=-all a start that fails says
# nothing at all.
WINEDEBUG=fixme-all ctest --preset mingw -j"$nucleos"

# Signed with a throw-away certificate when one is given, and nothing signed when none is.
bash tests/windows/programa/prueba_firma.sh build/mingw-qt "$paquete"

# The installer by hand at 100 % and 150 %, per user and for every user, over a running
# program, over an older build, and its removal; screenshots in build/windows-instalador.
bash tests/windows/programa/prueba_instalador.sh "$instalador" \
    "$paquete/_CPack_Packages/win64/NSIS" build/windows-instalador

# The package installed and the installed program run end to end, in a prefix, on a display
# and in namespaces of the test's own; screenshots and the program's lines land in
# build/windows-programa.
bash tests/windows/programa/prueba_programa.sh "$instalador" build/mingw/tests/windows \
    build/windows-programa

#!/usr/bin/env bash
# Windows: the Qt-free parts cross-built with MinGW-w64 and the Win32 back end tested under
# Wine, with no display (Wine's null graphics driver), in a throw-away Wine prefix.
set -euo pipefail
b="${TAMBOREL_CONSTRUCCION:-build}/mingw"
nucleos="${TAMBOREL_NUCLEOS:-2}"

# Unit tests of the simulated platform that also run as Windows programs. The others use
# POSIX calls of their own (mkdtemp, permission bits, a POSIX shell) and stay Linux-only.
UNIDAD_EN_WINE=(unidad_prueba_cliente_mensajes unidad_prueba_control_obs
                unidad_prueba_presencia_pip)

# -O1: these builds are for testing, and Beast at -O2 doubles the compile time.
cmake -S . -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE= \
      -DCMAKE_CXX_FLAGS=-O1 -DTAMBOREL_QT=OFF -DTAMBOREL_PLATAFORMA=win32 >/dev/null
objetivos=(pruebas_windows)
conocidos=$(ninja -C "$b" -t targets all)
for t in "${UNIDAD_EN_WINE[@]}"; do
    if grep -q "^$t.exe:" <<<"$conocidos"; then objetivos+=("$t"); else echo "(sin $t)"; fi
done
cmake --build "$b" -j"$nucleos" --target "${objetivos[@]}"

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

filtro="^(windows_.*|$(IFS='|'; echo "${UNIDAD_EN_WINE[*]}"))$"
ctest --test-dir "$b" -R "$filtro" -j"$nucleos" --output-on-failure

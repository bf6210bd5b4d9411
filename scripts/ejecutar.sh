#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the user's display. On a
# machine without one (no DISPLAY: no X11 session, and no XWayland in a Wayland session) it
# builds the program with what the demonstration needs (the EGL test library that gives OBS
# the window's picture without a GPU, the request helper) and runs the watchable
# demonstration instead, on a virtual display of its own. TAMBOREL_NUCLEOS=N caps the build's
# parallel jobs.
# Only what the build, the program and the demonstration need is installed here (the test
# command, scripts/probar_todo.sh, installs every list).
set -euo pipefail
cd "$(dirname "$0")/.."
listas=(construccion recursos programa)
[ -n "${DISPLAY:-}" ] || listas+=(demostracion)
bash scripts/instalar_dependencias.sh "${listas[@]}"
cmake --preset normal >/dev/null
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
if [ -n "${DISPLAY:-}" ]; then
    cmake --build --preset programa -j"$nucleos"
    exec build/normal/app/tamborel
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "ejecutar.sh: sesión Wayland sin XWayland; el programa necesita X11." >&2
fi
echo "ejecutar.sh: no hay pantalla; se hace la demostración en una virtual." >&2
cmake --build --preset demostracion -j"$nucleos"
exec bash scripts/demostracion.sh build/normal/app/tamborel build/demostracion

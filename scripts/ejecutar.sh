#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the user's display. On a
# machine without one (no DISPLAY: no X11 session, and no XWayland in a Wayland session) it
# runs the watchable demonstration instead, on a virtual display of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar_dependencias.sh
cmake --preset normal >/dev/null
cmake --build --preset programa -j"$(nproc)"
if [ -n "${DISPLAY:-}" ]; then
    exec build/normal/app/tamborel
fi
if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "ejecutar.sh: sesión Wayland sin XWayland; el programa necesita X11." >&2
fi
echo "ejecutar.sh: no hay pantalla; se hace la demostración en una virtual." >&2
exec bash scripts/demostracion.sh build/normal/app/tamborel build/demostracion

#!/usr/bin/env bash
# The real desktop: one Xvfb + openbox display (1920x1080x24) and, in the plain build, every
# test labelled real (real windows, real Chromium, real OBS), all in PID and network namespaces
# of their own so nothing they start outlives the stage and no OBS elsewhere on the machine
# meets theirs; then the display is stopped. The runtime folder, where the program keeps its
# single-instance lock, is the stage's own too.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
# Stage 10 built it; configure and build it again if it is missing or stale.
if [ ! -f build/normal/build.ninja ]; then
    cmake --preset normal >/dev/null
fi
cmake --build --preset normal -j"$nucleos"
runtime=$(mktemp -d /tmp/tamborel-runtime.XXXXXX)
source tests/real/pantalla.sh
pantalla_iniciar 1920 1080
trap 'pantalla_detener; rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" pantalla_aislada ctest --preset real -j"$nucleos"

#!/usr/bin/env bash
# The real desktop: one Xvfb + openbox display (1920x1080x24) and, in the plain build, every
# test labelled real (real windows, real Chromium, real OBS), all in a PID namespace of their
# own so nothing they start outlives the stage; then the display is stopped.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
# Stage 10 built it; configure and build it again if it is missing or stale.
if [ ! -f build/normal/build.ninja ]; then
    cmake --preset normal >/dev/null
fi
cmake --build --preset normal -j"$nucleos"
source tests/real/pantalla.sh
pantalla_iniciar 1920 1080
pantalla_aislada ctest --preset real -j"$nucleos"

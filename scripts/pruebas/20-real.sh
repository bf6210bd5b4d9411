#!/usr/bin/env bash
# The real desktop: in the plain build, every test labelled real (real windows, real Chromium,
# real OBS), side by side, half as many at once as TAMBOREL_NUCLEOS (two at least). Each test
# starts a display of its own (Xvfb + openbox, 1920x1080x24: the bed, tests/real/banco_obs.sh,
# or tests/real/pantalla.sh), on a number it has claimed, with a runtime folder of its own
# (where the program keeps its single-instance lock) and, where OBS runs, a sound server of its
# own, all in PID and network namespaces of its own: no test sees another's windows, processes,
# port 4455 or sound. The stage runs them inside one more pair of namespaces, so nothing they
# start outlives it.
# Then the focused set of each OBS version the beds have (labels obs29, obs30, obs32: the
# never-started first run and a limited recording, OBS already open, OBS killed while it records),
# one version after another: OBS 29 is this machine's own; 30.2.3 and 32.2.2 run from Debian
# roots that scripts/raiz_debian.sh makes once (about 100 s each) and keeps in the machine-wide
# cache, and unpacks in seconds. The closing note gives each set's time and the roots'.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
# Stage 10 built it; configure and build it again if it is missing or stale.
if [ ! -f build/normal/build.ninja ]; then
    cmake --preset normal >/dev/null
fi
cmake --build --preset normal -j"$nucleos"
source tests/real/pantalla.sh
unset DISPLAY XDG_RUNTIME_DIR
# Each test's bed runs OBS (software rendering and its encoder) and a browser, about two cores'
# worth: at one bed a core, a host busy with other work starves OBS, which then skips frames,
# and the recordings stall. So half as many beds as cores, two at least.
camas=$((nucleos / 2 > 2 ? nucleos / 2 : 2))
pantalla_aislada ctest --preset real -j"$camas"

notas=()
for version in 30 32; do
    inicio=$(date +%s.%N)
    raiz=$(BANCO_OBS_VERSION=$version bash -c \
        'source tests/real/banco_obs.sh && banco_version_preparar && echo "$BANCO_OBS_RAIZ"')
    notas+=("raíz de OBS $version: lista en $(awk -v a="$inicio" -v b="$(date +%s.%N)" \
        'BEGIN { printf "%.1f", b - a }') s, $(du -sh "$raiz" | cut -f1) desempaquetada")
    export "BANCO_OBS_RAIZ_$version=$raiz"
done
for version in 29 30 32; do
    inicio=$(date +%s.%N)
    raiz_var="BANCO_OBS_RAIZ_$version"
    BANCO_OBS_RAIZ="${!raiz_var:-}" pantalla_aislada ctest --test-dir build/normal \
        --output-on-failure --no-tests=error -L "^obs$version\$" -j"$camas"
    notas+=("OBS $version, su conjunto: $(awk -v a="$inicio" -v b="$(date +%s.%N)" \
        'BEGIN { printf "%.1f", b - a }') s")
done
printf '20-real: %s\n' "${notas[@]}"

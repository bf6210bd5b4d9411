#!/usr/bin/env bash
# Every benchmark, apart from the tests; nothing here fails on a slow figure. Each figure is
# printed beside its peer or its limit from the same run:
#   - one scan pass over 10, 100 and 1000 simulated windows (fake obs-websocket server), and
#     over 10, 100 and 200 real X11 windows (Xvfb + openbox), against the 2 s scan period;
#   - the program against real OBS (tests/real/banco_obs.sh): start-up overhead outside the
#     fixed waits, the idle panel's CPU and memory over a minute beside OBS's, and a 10 s
#     limit against OBS's own outputDuration at the stop (real Chromium PiP window);
#   - the client's GetRecordStatus round trip against obs-websocket-js
#     (tests/benchmarks/cliente.sh).
# Usage: scripts/benchmarks.sh          (about 4 minutes; builds with the preset benchmarks,
#                                        in build/benchmarks/)
# MEDIR_SEGUNDOS_REPOSO=N shortens or lengthens the idle minute.
set -euo pipefail
cd "$(dirname "$0")/.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
cmake --preset benchmarks >/dev/null
cmake --build --preset benchmarks -j"$nucleos" >/dev/null
dir="$(cd build/benchmarks && pwd)"
b="$dir/programa/tests/benchmarks"

echo "== núcleos: $(nproc); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"

# The scan's lines go to standard output: keep only the JSON.
echo "== pasada de escaneo, escritorio simulado"
"$b/bench_escaneo" --benchmark_out="$dir/escaneo.json" --benchmark_out_format=json \
    >/dev/null 2>"$dir/escaneo.err"
echo "== pasada de escaneo, X11 real"
bash tests/real/pantalla.sh "$b/bench_escaneo_x11" --benchmark_out="$dir/escaneo_x11.json" \
    --benchmark_out_format=json >/dev/null 2>"$dir/escaneo_x11.err"
python3 - "$dir/escaneo.json" "$dir/escaneo_x11.json" <<'PY'
import json, sys
escala = {"ns": 1e-3, "us": 1, "ms": 1e3}
for ruta in sys.argv[1:]:
    for b in json.load(open(ruta))["benchmarks"]:
        if b.get("error_occurred"):
            print(f"  {b['name']}: {b.get('error_message')}")
            continue
        us = b["real_time"] * escala[b["time_unit"]]
        cpu = b["cpu_time"] * escala[b["time_unit"]]
        print(f"  {b['name']:32} {us:9.1f} us (CPU {cpu:8.1f} us) = "
              f"{100 * us / 2e6:.4f} % del periodo de 2 s")
PY

echo "== el programa contra OBS real (banco: Xvfb + openbox, espacio de PID propio)"
bash tests/real/banco_obs.sh sembrar "$b/medir_programa" | sed 's/^/  /' ||
    echo "  medir_programa no pudo terminar (véase su error arriba)"

echo "== cliente: GetRecordStatus contra obs-websocket-js"
bash tests/benchmarks/cliente.sh "$dir/cliente" | sed 's/^/  /' ||
    echo "  cliente.sh no pudo terminar"


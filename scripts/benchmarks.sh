#!/usr/bin/env bash
# Every benchmark, apart from the tests; nothing here fails on a slow figure. Each figure is
# printed beside its peer or its limit from the same run:
#   - one scan pass over 10, 100 and 1000 simulated windows (fake obs-websocket server), and
#     over 10 to 200 real X11 windows (Xvfb + openbox), against the 2 s scan period; for 50
#     and 200 X11 windows, the cost per window of a pass's questions asked one by one beside
#     the same questions answered by one description of the list (describir_ventanas);
#   - the program against real OBS (tests/real/banco_obs.sh): start-up overhead outside the
#     fixed waits, the idle panel's CPU and memory over a minute beside OBS's, and a 10 s
#     limit against OBS's own outputDuration at the stop (real Chromium PiP window);
#   - the longest time the GUI thread is held during a record/stop cycle of the panel against
#     real OBS with a real Chromium PiP window, beside the 3 s that one request may wait;
#   - the client's GetRecordStatus round trip beside a bare Beast loop (the floor) and
#     obs-websocket-js (tests/benchmarks/cliente.sh).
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
# The X11 questions per window, one by one and in one description, from the same run.
x11 = {tuple(b["name"].split("/")[:2]): b["real_time"] * escala[b["time_unit"]]
       for b in json.load(open(sys.argv[2]))["benchmarks"] if not b.get("error_occurred")}
for n in (50, 200):
    sueltas = x11.get(("PreguntasSueltasX11", str(n)))
    juntas = x11.get(("DescripcionDeUnaVezX11", str(n)))
    if sueltas is None or juntas is None:
        continue
    print(f"  {n} ventanas X11: una a una {sueltas / n:7.2f} us por ventana "
          f"({sueltas / 1e3:.2f} ms la pasada), de una vez {juntas / n:7.2f} us por ventana "
          f"({juntas / 1e3:.2f} ms la pasada): {sueltas / juntas:.1f} veces menos")
PY

echo "== el programa contra OBS real (banco: Xvfb + openbox, espacio de PID propio)"
bash tests/real/banco_obs.sh sembrar "$b/medir_programa" | sed 's/^/  /' ||
    echo "  medir_programa no pudo terminar (véase su error arriba)"

echo "== el panel contra OBS real: bloqueo del hilo GUI en un ciclo de grabar y parar"
bash tests/real/banco_obs.sh obs "$b/bench_bloqueo_panel" 2>"$dir/bloqueo_panel.err" |
    grep -E 'objetivo' | sed 's/^/  /' ||
    echo "  bench_bloqueo_panel no pudo terminar (véase $dir/bloqueo_panel.err)"

echo "== cliente: GetRecordStatus, nuestro cliente / bucle Beast desnudo / obs-websocket-js"
bash tests/benchmarks/cliente.sh "$dir/cliente" | sed 's/^/  /' ||
    echo "  cliente.sh no pudo terminar"


#!/usr/bin/env bash
# GetRecordStatus round trips against one real OBS (started by the bed): through our client
# (Google Benchmark), through a bare Beast loop (the floor: connect, identify, then the request
# in a loop and nothing else) and through obs-websocket-js (npm, installed into the build
# tree), in the same rounds; prints the three and their ratios to the floor. Not a test:
# nothing fails on a slow figure.
#   tests/benchmarks/cliente.sh [build folder, default build/benchmarks]
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${1:-$raiz/build/benchmarks}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# The build's output is shown whole when it fails.
registro="$dir/construccion_cliente.log"
if ! { cmake -S "$raiz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBOREL_BENCHMARKS=ON \
           -DTAMBOREL_QT=OFF -DTAMBOREL_PRUEBAS=ON &&
       cmake --build "$dir" -j"${TAMBOREL_NUCLEOS:-$(nproc)}" --target bench_cliente_obs \
           bench_bucle_beast; } >"$registro" 2>&1; then
    cat "$registro" >&2
    echo "cliente.sh: la construcción falló (registro completo en $registro)" >&2
    exit 1
fi
command -v npm >/dev/null || { apt-get install -y -qq npm >/dev/null; }
js="$dir/obs_websocket_js"
if [ ! -d "$js/node_modules/obs-websocket-js" ]; then
    mkdir -p "$js"
    (cd "$js" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund \
        obs-websocket-js@5 >/dev/null)
fi
cp "$raiz/tests/benchmarks/cliente_obs_js.mjs" "$js/"
# Interleaved rounds, so a change in the machine's load touches all three alike; the best of
# each.
bash "$raiz/tests/real/banco_obs.sh" obs bash -c '
    set -e
    : >"$1/bench_cliente_obs_js.txt"
    : >"$1/bench_bucle_beast.txt"
    for ronda in 1 2 3; do
        "$1/tests/benchmarks/bench_cliente_obs" --benchmark_filter=GetRecordStatus \
            --benchmark_out="$1/bench_cliente_obs_$ronda.json" --benchmark_out_format=json \
            >/dev/null
        "$1/tests/benchmarks/bench_bucle_beast" >>"$1/bench_bucle_beast.txt"
        (cd "$2" && node cliente_obs_js.mjs) >>"$1/bench_cliente_obs_js.txt"
    done
    "$1/tests/benchmarks/bench_cliente_obs" --benchmark_filter=Conectar
' _ "$dir" "$js"
python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
escala = {"ns": 1, "us": 1e3, "ms": 1e6}
nuestro = []
for ronda in (1, 2, 3):
    b = next(b for b in json.load(open(f"{d}/bench_cliente_obs_{ronda}.json"))["benchmarks"]
             if b["name"].startswith("GetRecordStatus"))
    nuestro.append((b["real_time"] * escala[b["time_unit"]], b["cpu_time"] * escala[b["time_unit"]]))
def leer(nombre):
    return [tuple(map(float, l.split()[1:3])) for l in open(f"{d}/{nombre}")]
js = leer("bench_cliente_obs_js.txt")
suelo = leer("bench_bucle_beast.txt")
pared_n, cpu_n = min(p for p, _ in nuestro), min(c for _, c in nuestro)
pared_s, cpu_s = min(p for p, _ in suelo), min(c for _, c in suelo)
pared_j, cpu_j = min(p for p, _ in js), min(c for _, c in js)
print(f"GetRecordStatus ida y vuelta (mejor de 3), nuestro / bucle Beast / obs-websocket-js: "
      f"{pared_n / 1e3:.0f} / {pared_s / 1e3:.0f} / {pared_j / 1e3:.0f} us "
      f"(CPU {cpu_n / 1e3:.0f} / {cpu_s / 1e3:.0f} / {cpu_j / 1e3:.0f} us)")
print(f"razón al suelo (bucle Beast = 1): nuestro tiempo {pared_n / pared_s:.2f}, "
      f"CPU {cpu_n / cpu_s:.2f}; obs-websocket-js tiempo {pared_j / pared_s:.2f}, "
      f"CPU {cpu_j / cpu_s:.2f}")
PY

#!/usr/bin/env bash
# GetRecordStatus round trips against one real OBS (started by the bed): through our client
# (Google Benchmark) and through obs-websocket-js (npm, installed into the build tree), in the
# same run; prints both and their ratio. Not a test: nothing fails on a slow figure.
#   tests/benchmarks/cliente.sh [build folder, default build/benchmarks]
set -euo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${1:-$raiz/build/benchmarks}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
cmake -S "$raiz" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBOREL_BENCHMARKS=ON \
      -DTAMBOREL_QT=OFF -DTAMBOREL_PRUEBAS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target bench_cliente_obs >/dev/null
command -v npm >/dev/null || { apt-get install -y -qq npm >/dev/null; }
js="$dir/obs_websocket_js"
if [ ! -d "$js/node_modules/obs-websocket-js" ]; then
    mkdir -p "$js"
    (cd "$js" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund \
        obs-websocket-js@5 >/dev/null)
fi
cp "$raiz/tests/benchmarks/cliente_obs_js.mjs" "$js/"
# Interleaved rounds, so a change in the machine's load touches both alike; the best of each.
bash "$raiz/tests/real/banco_obs.sh" obs bash -c '
    set -e
    : >"$1/bench_cliente_obs_js.txt"
    for ronda in 1 2 3; do
        "$1/tests/benchmarks/bench_cliente_obs" --benchmark_filter=GetRecordStatus \
            --benchmark_out="$1/bench_cliente_obs_$ronda.json" --benchmark_out_format=json \
            >/dev/null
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
js = [tuple(map(float, l.split()[1:3])) for l in open(f"{d}/bench_cliente_obs_js.txt")]
pared_n, cpu_n = min(p for p, _ in nuestro), min(c for _, c in nuestro)
pared_j, cpu_j = min(p for p, _ in js), min(c for _, c in js)
print(f"GetRecordStatus ida y vuelta (mejor de 3): nuestro cliente {pared_n / 1e3:.0f} us "
      f"(CPU {cpu_n / 1e3:.0f} us), obs-websocket-js {pared_j / 1e3:.0f} us (CPU {cpu_j / 1e3:.0f} us)")
print(f"razón obs-websocket-js / nuestro: tiempo {pared_j / pared_n:.2f}, CPU {cpu_j / cpu_n:.2f}")
PY

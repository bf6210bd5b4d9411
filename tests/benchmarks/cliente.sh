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
bash "$raiz/tests/real/banco_obs.sh" obs bash -c '
    set -e
    "$1/tests/benchmarks/bench_cliente_obs" --benchmark_out="$1/bench_cliente_obs.json" \
        --benchmark_out_format=json
    (cd "$2" && node cliente_obs_js.mjs) | tee "$1/bench_cliente_obs_js.txt"
' _ "$dir" "$js"
python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
nuestro = next(b for b in json.load(open(f"{d}/bench_cliente_obs.json"))["benchmarks"]
               if b["name"] == "GetRecordStatus")
ns_nuestro = nuestro["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[nuestro["time_unit"]]
ns_js = float(open(f"{d}/bench_cliente_obs_js.txt").read().split()[1])
print(f"GetRecordStatus: nuestro cliente {ns_nuestro / 1e3:.1f} us, "
      f"obs-websocket-js {ns_js / 1e3:.1f} us, razón js/nuestro {ns_js / ns_nuestro:.2f}")
PY

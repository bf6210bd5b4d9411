#!/usr/bin/env bash
# Fuzzing: every libFuzzer target for a bounded time (TAMBOREL_TIEMPO_FUZZ, 60 s each), built
# with clang, ASan+UBSan and coverage for every library.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
cmake --preset fuzz -DTAMBOREL_TIEMPO_FUZZ="${TAMBOREL_TIEMPO_FUZZ:-60}" >/dev/null
cmake --build --preset fuzz -j"$nucleos"
ctest --preset fuzz -j"$nucleos"

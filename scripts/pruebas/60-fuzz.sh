#!/usr/bin/env bash
# Fuzzing: every libFuzzer target for a bounded time (TAMBOREL_TIEMPO_FUZZ, 60 s each), built
# with clang, ASan+UBSan and coverage for every library.
set -euo pipefail
dir="${TAMBOREL_CONSTRUCCION:-build}/fuzz"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBOREL_FUZZ=ON -DTAMBOREL_QT=OFF -DTAMBOREL_SANITIZAR=asan \
    -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DTAMBOREL_TIEMPO_FUZZ="${TAMBOREL_TIEMPO_FUZZ:-60}" >/dev/null
cmake --build "$dir" -j"$TAMBOREL_NUCLEOS" --target fuzz
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" -L fuzz -j"$TAMBOREL_NUCLEOS" --output-on-failure

#!/usr/bin/env bash
# The plain build: the program and every test; here the tests that need no display.
set -euo pipefail
cmake -S . -B "${TAMBOREL_CONSTRUCCION:-build}/normal" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "${TAMBOREL_CONSTRUCCION:-build}/normal" -j"$TAMBOREL_NUCLEOS"
ctest --test-dir "${TAMBOREL_CONSTRUCCION:-build}/normal" -L 'unidad|panel' -j"$TAMBOREL_NUCLEOS" --output-on-failure

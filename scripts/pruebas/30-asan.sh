#!/usr/bin/env bash
# ASan + UBSan: the unit tests of the GUI-free units.
set -euo pipefail
cmake -S . -B "${TAMBOREL_CONSTRUCCION:-build}/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMBOREL_SANITIZAR=asan \
      -DTAMBOREL_QT=OFF -DTAMBOREL_PRUEBAS_REALES=OFF >/dev/null
cmake --build "${TAMBOREL_CONSTRUCCION:-build}/asan" -j"$TAMBOREL_NUCLEOS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "${TAMBOREL_CONSTRUCCION:-build}/asan" -L unidad -j"$TAMBOREL_NUCLEOS" --output-on-failure

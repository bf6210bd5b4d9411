#!/usr/bin/env bash
# ASan + UBSan: the unit tests of the GUI-free units (the test preset sets the sanitizers'
# options).
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$nucleos"
ctest --preset asan -j"$nucleos"

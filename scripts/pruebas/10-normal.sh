#!/usr/bin/env bash
# The plain build: the program and every test; here the tests that need no display.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
cmake --preset normal >/dev/null
cmake --build --preset normal -j"$nucleos"
ctest --preset normal -j"$nucleos"

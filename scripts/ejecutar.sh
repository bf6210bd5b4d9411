#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the user's display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/instalar_dependencias.sh
cmake -S . -B build/normal -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j"$(nproc)" --target tamborel
exec build/normal/app/tamborel

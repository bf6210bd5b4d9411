#!/usr/bin/env bash
# ThreadSanitizer: the tests that run the scanner on threads of their own (the scan loop with
# the panel's flag, loads of the scanner unit from two threads). Only those targets are built.
set -euo pipefail
dir="${TAMBOREL_CONSTRUCCION:-build}/tsan"
pruebas=(unidad_prueba_hilos_pip unidad_prueba_cliente_websocket unidad_prueba_cliente_obs_simulado)
# Boost.Asio's fenced blocks use std::atomic_thread_fence, which TSan cannot follow (gcc
# warns, and warnings are errors); its mutex-guarded queues are what orders its threads.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBOREL_SANITIZAR=tsan \
      -DTAMBOREL_QT=OFF -DCMAKE_CXX_FLAGS="-DBOOST_ASIO_DISABLE_FENCED_BLOCK" >/dev/null
cmake --build "$dir" -j"$TAMBOREL_NUCLEOS" --target "${pruebas[@]}"
# gcc 12's TSan cannot map its shadow memory under the high address-space randomisation of
# newer kernels; running without randomisation is the documented way round it.
sin_aleatorio=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    sin_aleatorio=(setarch "$(uname -m)" -R)
fi
regex="^($(IFS='|'; echo "${pruebas[*]}"))\$"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${sin_aleatorio[@]}" ctest --test-dir "$dir" -R "$regex" --output-on-failure

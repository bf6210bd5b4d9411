#!/usr/bin/env bash
# ThreadSanitizer: the tests labelled tsan, those that run the scanner or the client on threads
# of their own (tests/CMakeLists.txt names them). Only their programs are built.
set -euo pipefail
cd "$(dirname "$0")/../.."
nucleos="${TAMBOREL_NUCLEOS:-$(nproc)}"
# The preset defines BOOST_ASIO_DISABLE_FENCED_BLOCK: Boost.Asio's fenced blocks use
# std::atomic_thread_fence, which TSan cannot follow (gcc warns, and warnings are errors); its
# mutex-guarded queues are what orders its threads.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$nucleos"
# gcc 12's TSan cannot map its shadow memory under the high address-space randomisation of
# newer kernels; running without randomisation is the documented way round it.
sin_aleatorio=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    sin_aleatorio=(setarch "$(uname -m)" -R)
fi
"${sin_aleatorio[@]}" ctest --preset tsan

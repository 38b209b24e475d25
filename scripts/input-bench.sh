#!/usr/bin/env bash
# Cost of the global input hook's handling per key or button (ns), beside an empty call. It is a
# measurement, not a test; it needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEFRA_BUILD_HOST=OFF >/dev/null
fi
cmake --build "$build" --target zefra_input_bench -j "${ZEFRA_JOBS:-2}"
"$build/src/host/zefra_input_bench"

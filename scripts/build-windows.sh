#!/usr/bin/env bash
# Cross-builds the Windows libraries, the bridge and their test programs with MinGW-w64
# (make windows). Incremental: configures once, then rebuilds what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-$PWD/build}/windows"
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "[windows] x86_64-w64-mingw32-g++-posix not found (Debian package g++-mingw-w64-x86-64-posix)" >&2
  exit 1
fi
# libsodium for MinGW, built once per machine into the cache (signature checks of updates).
sodium="$(scripts/build-sodium-mingw.sh)"
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
. scripts/ccache.sh
cmake -S cmake/windows -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${zefra_ccache_args[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DZEFRA_SODIUM_MINGW="$sodium" >/dev/null
cmake --build "$build" -j "${ZEFRA_JOBS:-2}"

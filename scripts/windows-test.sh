#!/usr/bin/env bash
# The Windows suite: cross-builds (scripts/build-windows.sh) and runs every Windows test program
# under Wine in the build's private prefix. Skipped, with a message, without Wine or MinGW-w64.
set -uo pipefail
cd "$(dirname "$0")/.."
export ZEFRA_BUILD="${ZEFRA_BUILD:-$PWD/build}"
build="$ZEFRA_BUILD/windows"
if ! command -v wine >/dev/null || ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "[windows] skipped: wine or x86_64-w64-mingw32-g++-posix is not installed (scripts/setup-system.sh installs both)"
  exit 0
fi
start=$SECONDS
scripts/build-windows.sh || exit 1
echo "=== build: Windows: $((SECONDS - start)) s"
start=$SECONDS
status=0
ctest --test-dir "$build" --output-on-failure --timeout 300 || status=1
# A companion on Linux logging in to the Windows bridge under Wine.
timeout 120 node scripts/windows-bridge-companion.mjs "$build" || status=1
echo "[windows] tests under Wine: $((SECONDS - start)) s"
exit $status

#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix, headless, creating the prefix
# on first use. Used as CMake's cross-compiling emulator, so ctest runs the Windows tests with it.
set -euo pipefail
build="${ZEFRA_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build}"
export WINEPREFIX="${ZEFRA_WINEPREFIX:-$build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko prompts; nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || DISPLAY= wineboot -i >/dev/null 2>&1) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"

#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's private prefix, headless, creating the prefix
# on first use. Used as CMake's cross-compiling emulator, so ctest runs the Windows tests with it.
# A new prefix is a copy of a freshly made one kept outside the checkout (one per Wine version),
# so a fresh clone does not wait for wineboot again; the tests never write to that copy.
set -euo pipefail
build="${ZEFRA_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build}"
export WINEPREFIX="${ZEFRA_WINEPREFIX:-$build/windows/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko prompts; nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64
new_prefix() {
  local template
  template="${ZEFRA_CACHE:-$HOME/.cache/zefra}/wineprefix-$(wine --version | tr -c 'A-Za-z0-9.\n-' _)"
  mkdir -p "$(dirname "$template")"
  (
    flock 8
    if [ ! -f "$template/system.reg" ]; then
      rm -rf "$template.tmp"
      # wineserver -w waits until the registry is written out.
      WINEPREFIX="$template.tmp" DISPLAY='' wineboot -i >/dev/null 2>&1
      WINEPREFIX="$template.tmp" wineserver -w
      mv "$template.tmp" "$template"
    fi
  ) 8>"$template.lock"
  # A prefix without its registry is a broken earlier attempt.
  rm -rf "$WINEPREFIX.tmp" "$WINEPREFIX"
  cp -a "$template" "$WINEPREFIX.tmp"
  mv "$WINEPREFIX.tmp" "$WINEPREFIX"
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  (flock 9; [ -f "$WINEPREFIX/system.reg" ] || new_prefix) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"

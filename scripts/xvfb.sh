#!/usr/bin/env bash
# Source this: starts Xvfb on a free display unless one is usable, exports DISPLAY, and
# stops it when the sourcing shell exits.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  ZEFRA_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && return 0; sleep 0.1; done
  echo "[xvfb] display :$n did not come up" >&2
  return 1
}
stop_xvfb() { [ -z "${ZEFRA_XVFB_PID:-}" ] || kill "$ZEFRA_XVFB_PID" 2>/dev/null || true; }

#!/usr/bin/env bash
# Starts the development service on loopback (unless ZEFRA_SERVICE=external) and the desktop
# program pointed at it. Stopping the program stops the service.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
api="${ZEFRA_API_BASE_URL:-http://127.0.0.1:8787}"

service_pid=""
cleanup() { [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true; }
trap cleanup EXIT

if [ "${ZEFRA_SERVICE:-embedded}" != external ] && node -e "process.exit(require('./service/package.json').scripts?.start ? 0 : 1)"; then
  hostport=${api#*://}
  export ZEFRA_HOST="${hostport%:*}" ZEFRA_PORT="${hostport##*:}"
  export MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$(scripts/sfu-worker-path.sh)}"
  npm start --silent -w service &
  service_pid=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/$ZEFRA_HOST/$ZEFRA_PORT") 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || { echo "[run] the development service did not start" >&2; exit 1; }
    sleep 0.2
  done
fi

# Chromium will not start its sandbox as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  . scripts/xvfb.sh
  start_xvfb
  echo "[run] no display: running under Xvfb on $DISPLAY"
fi
"$build/src/host/zefra"

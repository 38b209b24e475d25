#!/usr/bin/env bash
# npm ci against the committed lock file, only when the lock changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=node_modules/.zefra-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
echo "[setup] npm ci"
# The SFU worker comes from our own build; keep mediasoup's installer from fetching one.
MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$(scripts/sfu-worker-path.sh)}" npm ci --no-audit --no-fund
echo "$want" > "$stamp"

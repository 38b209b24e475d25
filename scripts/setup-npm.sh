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
# Native modules (better-sqlite3) compile against the installed Node's own headers: there are
# no prebuilt downloads or header downloads on a closed network.
if [ -f /usr/include/node/node.h ]; then export npm_config_nodedir=/usr; fi
export npm_config_build_from_source=true
# That compile (SQLite, about a minute) goes through the compiler cache as the C++ builds do:
# node-gyp calls cc and c++ from PATH, which ccache's folder of compiler names answers first.
. scripts/ccache.sh
if [ ${#zefra_ccache_env[@]} -gt 0 ] && [ -d /usr/lib/ccache ]; then
  export "${zefra_ccache_env[@]}" PATH="/usr/lib/ccache:$PATH"
fi
# The SFU worker comes from our own build; keep mediasoup's installer from fetching one.
MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$(scripts/sfu-worker-path.sh)}" npm ci --no-audit --no-fund
echo "$want" > "$stamp"

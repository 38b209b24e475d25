#!/usr/bin/env bash
# Configures (once) and builds the C++ host, the bridge and their tests.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
. scripts/ccache.sh
# Local builds trust the machine's development key; a release passes UPDATE_PUBLIC_KEY.
update_key="${ZEFRA_UPDATE_PUBLIC_KEY:-$(scripts/dev-update-key.sh)}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${zefra_ccache_args[@]}" \
  -DZEFRA_API_BASE_URL="${ZEFRA_API_BASE_URL:-http://127.0.0.1:8787}" \
  -DZEFRA_PLUGIN_HOST_ORIGIN="${ZEFRA_PLUGIN_HOST_ORIGIN:-http://127.0.0.1:8788}" \
  -DZEFRA_UPDATE_PUBLIC_KEY="$update_key" >/dev/null
cmake --build "$build" -j "${ZEFRA_JOBS:-2}"

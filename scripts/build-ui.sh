#!/usr/bin/env bash
# Builds the interface for the Chromium-102 web view, with the service origin baked in.
set -euo pipefail
cd "$(dirname "$0")/.."
# The program's version, from the one place it is set.
VITE_APP_VERSION="$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" \
VITE_API_BASE_URL="${ZEFRA_API_BASE_URL:-http://127.0.0.1:8787}" \
VITE_PLUGIN_HOST_ORIGIN="${ZEFRA_PLUGIN_HOST_ORIGIN:-http://127.0.0.1:8788}" \
  npm run --silent build -w ui -- --logLevel warn

#!/usr/bin/env bash
# Everything the build, the product and the tests need, installed once; each step prints its time.
# scripts/test.sh runs the same steps itself, with the SFU worker building beside the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
step() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "=== $name: $((SECONDS - start)) s"
}
step "set-up: Debian packages" scripts/setup-system.sh
if [ -x scripts/build-sfu-worker.sh ]; then step "set-up: SFU worker" scripts/build-sfu-worker.sh; fi
step "set-up: npm packages" scripts/setup-npm.sh

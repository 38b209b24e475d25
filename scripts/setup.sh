#!/usr/bin/env bash
# Everything the build, the product and the tests need, installed once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-system.sh
if [ -x scripts/build-sfu-worker.sh ]; then scripts/build-sfu-worker.sh; fi
scripts/setup-npm.sh

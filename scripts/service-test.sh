#!/usr/bin/env bash
# Runs the development service's test suite (type check, unit and integration tests against a
# real SFU worker), building the worker first when it is not cached yet.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/build-sfu-worker.sh"
export MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$("$here/sfu-worker-path.sh")}"
cd "$here/.."
nice -n 10 npm test -w service

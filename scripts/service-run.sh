#!/usr/bin/env bash
# Starts the development service (REST, realtime, SFU) in the foreground, building the SFU worker
# first when it is not cached yet. Configuration comes from the ZEFRA_* variables (see --help).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/build-sfu-worker.sh"
export MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$("$here/sfu-worker-path.sh")}"
# node directly rather than through npm, so that SIGTERM/SIGINT reach the service and it shuts down cleanly.
cd "$here/../service"
exec node --import tsx src/main.ts "$@"

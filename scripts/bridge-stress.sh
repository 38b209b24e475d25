#!/usr/bin/env bash
# Relay throughput: 50 loopback companions, 10,000 broadcast messages. Prints messages per
# second and the lag counts; it is a measurement, not a test.
#   bridge-stress.sh [companions] [messages] [bytes per message]
# Runs three times: a burst (all messages queued at once, so the 256-message queue overflows and the
# lag counts show it), then at offered rates of 10,000 and 1,000 messages/s.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEFRA_BUILD_HOST=OFF >/dev/null
fi
cmake --build "$build" --target zefra_bridge_stress -j "${ZEFRA_JOBS:-2}"
for rate in 0 10000 1000; do
  "$build/src/bridge/zefra_bridge_stress" "${1:-50}" "${2:-10000}" "${3:-200}" "$rate"
  echo
done

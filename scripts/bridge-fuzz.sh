#!/usr/bin/env bash
# Builds the bridge's libFuzzer target (first messages and intent texts) with clang in its own
# build folder and runs it for a bounded time. Exits non-zero when the fuzzer finds a crash.
#   ZEFRA_BUILD         build root (default: build); the fuzzer builds in $ZEFRA_BUILD/fuzz
#   ZEFRA_FUZZ_SECONDS  run time in seconds (default: 30)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}/fuzz"
seconds="${ZEFRA_FUZZ_SECONDS:-30}"

start=$SECONDS
. scripts/ccache.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${zefra_ccache_args[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZEFRA_BUILD_FUZZERS=ON -DZEFRA_BUILD_HOST=OFF >/dev/null
cmake --build "$build" --target bridge_messages_fuzzer -j "${ZEFRA_JOBS:-2}"
echo "=== build: fuzzer: $((SECONDS - start)) s"

corpus="$build/bridge-corpus"
mkdir -p "$corpus"
# A few well-formed starting points so the fuzzer reaches past the JSON syntax quickly.
seed() { printf '%s' "$2" >"$corpus/seed-$1"; }
seed auth '{"event":"auth","token":"0123456789abcdef0123456789abcdef"}'
seed pair '{"event":"pair","pin":"000042","label":"Tablet"}'
seed pair-null '{"event":"pair","pin":"123456","label":null}'
seed loopback '{"token":"00"}'
seed intent '+18446744073709551615'

fuzzer="$build/src/bridge/bridge_messages_fuzzer"
echo "[bridge-fuzz] running for ${seconds}s"
log="$build/bridge-fuzz.log"
status=0
"$fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
  -artifact_prefix="$build/" "$corpus" >"$log" 2>&1 || status=$?
grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
if [ "$status" -ne 0 ]; then
  # Show the failure itself; the input that caused it is saved as $build/crash-*.
  grep -E -A25 '^==[0-9]+==.*(ERROR|WARNING)|deadly signal' "$log" | head -60 || tail -40 "$log"
  echo "[bridge-fuzz] FAILED (exit $status); log: $log"
fi
exit "$status"

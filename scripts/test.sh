#!/usr/bin/env bash
# Installs what is missing, builds, and runs the lint and every test suite: C++ (host, credential
# store, bridge), the bridge fuzzer, the Windows backends (cross-built, run under Wine), the
# interface, the development service and the end-to-end tests. Every suite runs even when an
# earlier one fails; the exit status is non-zero if any failed (or a set-up step did). Each step
# prints its time ("=== name: N s").
#
# Two cores, so two lanes where nothing is timing-sensitive: the SFU worker builds (niced) beside
# npm and the interface and host builds; the Windows suite and the fuzzer run beside the lint and
# the interface tests. The C++, service and end-to-end suites, which wait on real clocks and
# sockets, run alone. A background lane's output is printed when it ends.
set -uo pipefail
cd "$(dirname "$0")/.."
export ZEFRA_BUILD="${ZEFRA_BUILD:-$PWD/build}"
export MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$(scripts/sfu-worker-path.sh)}"
run_start=$SECONDS

logs=$(mktemp -d)
# A lane still running when the run ends early (a failed set-up step, Ctrl-C) is stopped with
# everything it started.
kill_tree() {
  local child
  for child in $(pgrep -P "$1"); do kill_tree "$child"; done
  kill "$1" 2>/dev/null
}
cleanup() {
  local pid
  for pid in $(jobs -p); do kill_tree "$pid"; done
  [ "$(type -t stop_xvfb)" != function ] || stop_xvfb
  rm -rf "$logs"
}
trap cleanup EXIT

# step NAME COMMAND...: runs a set-up or build step with its time; its status is returned.
step() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "=== $name"
  "$@" || status=$?
  echo "=== $name: $((SECONDS - start)) s"
  return "$status"
}

# suite NAME COMMAND...: runs a suite with its time and records whether it passed.
suite() {
  local name=$1 start=$SECONDS
  shift
  echo
  echo "=== $name"
  if "$@"; then echo "pass $name" >>"$logs/results"; else echo "fail $name" >>"$logs/results"; fi
  echo "=== $name: $((SECONDS - start)) s"
}

# lane NAME FUNCTION: runs FUNCTION in the background with its output kept for later.
lane() {
  "$2" >"$logs/$1.log" 2>&1 &
  echo "$!" >"$logs/$1.pid"
}
# join NAME: waits for a lane, prints its output and returns its status.
join() {
  local status=0
  wait "$(cat "$logs/$1.pid")" || status=$?
  echo
  cat "$logs/$1.log"
  return "$status"
}

# The compiler cache's hits and misses over this run (it is shared by all builds and clones).
ccache_tally() {
  command -v ccache >/dev/null || return 0
  CCACHE_DIR="${ZEFRA_CACHE:-$HOME/.cache/zefra}/ccache" ccache --print-stats 2>/dev/null >"$logs/ccache-$1"
  [ "$1" = after ] || return 0
  touch "$logs/ccache-before"
  awk 'FILENAME == ARGV[1] { before[$1] = $2; next }
    { now[$1] = $2 - before[$1] }
    END { printf "[ccache] this run: %d hits, %d misses\n",
      now["direct_cache_hit"] + now["preprocessed_cache_hit"], now["cache_miss"] }' \
    "$logs/ccache-before" "$logs/ccache-after"
}
has_script() { node -e "process.exit(require('./$1/package.json').scripts?.test ? 0 : 1)"; }

# --- set-up and builds
step "set-up: Debian packages" scripts/setup-system.sh || exit 1
ccache_tally before
worker_lane() { step "set-up: SFU worker" scripts/build-sfu-worker.sh; }
lane worker worker_lane
step "set-up: npm packages" scripts/setup-npm.sh || exit 1
step "build: interface" scripts/build-ui.sh || exit 1
step "build: host" scripts/build-host.sh || exit 1

. scripts/xvfb.sh
start_xvfb || exit 1

# --- suites beside each other: nothing here waits on a clock that a busy core could upset.
windows_lane() {
  suite "Windows backends under Wine" scripts/windows-test.sh
  if [ -x scripts/bridge-fuzz.sh ]; then suite "bridge fuzzing" scripts/bridge-fuzz.sh; fi
}
lane windows windows_lane
suite "lint" scripts/lint.sh
suite "interface" npm test --silent -w ui
join windows
worker_status=0
join worker || worker_status=$?
if [ "$worker_status" -ne 0 ]; then
  echo "[test] the SFU worker did not build; the service and end-to-end suites cannot run" >&2
  exit 1
fi

# --- suites alone
suite "C++ unit and integration tests" ctest --test-dir "$ZEFRA_BUILD" --output-on-failure --timeout 300
if has_script service; then suite "development service" npm test --silent -w service; fi
# A leaked handle must fail the run, never hang it: leave once the tests are done, and bound it all.
suite "end-to-end" timeout 1800 scripts/with-secret-service.sh node --test --test-concurrency=1 --test-force-exit tests/
# The voice tests once more on the capture path that is not the default.
suite "voice on the other capture path" env ZEFRA_CAPTURE_ENGINE="$(scripts/other-capture-engine.sh)" \
  timeout 900 scripts/with-secret-service.sh node --test --test-concurrency=1 --test-force-exit tests/voice/voice.test.mjs

passed=()
failed=()
while read -r result name; do
  if [ "$result" = pass ]; then passed+=("$name"); else failed+=("$name"); fi
done <"$logs/results"
echo
echo "=== whole run: $((SECONDS - run_start)) s"
ccache_tally after
list() { local IFS=','; [ $# -gt 0 ] && echo "$*" | sed 's/,/, /g' || echo none; }
echo "suites passed: $(list "${passed[@]}")"
echo "suites failed: $(list "${failed[@]}")"
[ ${#failed[@]} -eq 0 ]

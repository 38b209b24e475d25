#!/usr/bin/env bash
# Runs the lint and every test suite: C++ (host, credential store, bridge), the bridge fuzzer, the
# Windows backends (cross-built, run under Wine), the interface,
# the development service and the end-to-end tests. Every suite runs even when an earlier one
# fails; the exit status is non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
export ZEFRA_BUILD="${ZEFRA_BUILD:-$PWD/build}"
export MEDIASOUP_WORKER_BIN="${MEDIASOUP_WORKER_BIN:-$(scripts/sfu-worker-path.sh)}"

scripts/build-ui.sh || exit 1
scripts/build-host.sh || exit 1

. scripts/xvfb.sh
start_xvfb || exit 1
trap stop_xvfb EXIT

passed=()
failed=()
suite() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then passed+=("$name"); else failed+=("$name"); fi
  echo "=== $name: $((SECONDS - start)) s"
}

has_script() { node -e "process.exit(require('./$1/package.json').scripts?.test ? 0 : 1)"; }

suite "lint" scripts/lint.sh
suite "C++ unit and integration tests" ctest --test-dir "$ZEFRA_BUILD" --output-on-failure --timeout 300
if [ -x scripts/bridge-fuzz.sh ]; then suite "bridge fuzzing" scripts/bridge-fuzz.sh; fi
suite "Windows backends under Wine" scripts/windows-test.sh
suite "interface" npm test --silent -w ui
if has_script service; then suite "development service" npm test --silent -w service; fi
# A leaked handle must fail the run, never hang it: leave once the tests are done, and bound it all.
suite "end-to-end" timeout 1800 scripts/with-secret-service.sh node --test --test-concurrency=1 --test-force-exit tests/
# The voice tests once more on the capture path that is not the default.
suite "voice on the other capture path" env ZEFRA_CAPTURE_ENGINE="$(scripts/other-capture-engine.sh)" \
  timeout 900 scripts/with-secret-service.sh node --test --test-concurrency=1 --test-force-exit tests/voice/voice.test.mjs

echo
echo "suites passed: ${passed[*]:-none}"
echo "suites failed: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ]

#!/usr/bin/env bash
# Style and layering checks: ESLint and dependency-cruiser over the TypeScript, clang-tidy over the
# C++. Every check runs; the exit status is non-zero if any found something.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
step() {
  echo "--- $1"
  shift
  "$@" || status=1
}
step "ESLint" npx eslint --max-warnings 0 ui service tests scripts eslint.config.mjs
step "layering" npx depcruise ui service tests --config .dependency-cruiser.cjs --ts-config "$PWD/service/tsconfig.json"
step "clang-tidy cache keys" python3 scripts/tidy_keys_test.py
if [ -x scripts/lint-cpp.sh ]; then step "clang-tidy" scripts/lint-cpp.sh; fi
exit $status

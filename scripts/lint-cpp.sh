#!/usr/bin/env bash
# clang-tidy over the project's C++ sources with the checks of the top-level .clang-tidy. Every
# .cpp under src/ that the build compiles is checked, with the headers under src/ it includes;
# generated sources (Qt's moc and resources, packed assets) live in the build folder and are left
# out. Exits non-zero on any finding.
#   ZEFRA_BUILD      configured build folder holding compile_commands.json (default: build)
#   ZEFRA_LINT_JOBS  clang-tidy runs at once, 1 or 2 (default: 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="${ZEFRA_BUILD:-build}"
jobs="${ZEFRA_LINT_JOBS:-2}"
[ "$jobs" = 1 ] || jobs=2
tidy="${CLANG_TIDY:-clang-tidy}"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "[lint-cpp] $build/compile_commands.json missing; configure the build first (scripts/build-host.sh)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The project's own sources, each once: the host's main.cpp is compiled into two programs with
# the same flags and needs checking only once.
python3 - "$build/compile_commands.json" "$root/src/" "$work/compile_commands.json" >"$work/files" <<'EOF'
import json, sys
entries, src, out = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
chosen = {}
for e in entries:
    if e["file"].startswith(src) and e["file"].endswith(".cpp"):
        chosen.setdefault(e["file"], e)
json.dump(list(chosen.values()), open(out, "w"), indent=1)
print("\n".join(sorted(chosen)))
EOF
mapfile -t files <"$work/files"
if [ ${#files[@]} -eq 0 ]; then
  echo "[lint-cpp] no sources under src/ in $build/compile_commands.json" >&2
  exit 2
fi

# The database comes from a GCC build, while clang-tidy parses with clang: Boost 1.74 detects
# coroutine support only on GCC, and GCC knows warnings clang does not.
check_one() {
  local file=$1 name=${1#"$root"/} log start=$SECONDS
  log="$work/$(printf '%s' "$name" | tr '/' '_').log"
  if "$tidy" -p "$work" --quiet \
      --extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT=1 --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE=1 \
      --extra-arg=-Wno-unknown-warning-option \
      "$file" >"$log" 2>&1; then
    rm -f "$log"
    echo "[lint-cpp] ok    $name ($((SECONDS - start)) s)"
  else
    echo "[lint-cpp] FAIL  $name ($((SECONDS - start)) s)"
  fi
}
export -f check_one
export tidy root work

start=$SECONDS
printf '%s\0' "${files[@]}" | xargs -0 -n1 -P "$jobs" bash -c 'check_one "$1"' _

failed=()
for log in "$work"/*.log; do [ -e "$log" ] && failed+=("$log"); done
if [ ${#failed[@]} -gt 0 ]; then
  for log in "${failed[@]}"; do
    echo
    # clang-tidy's tally of warnings it generated (mostly in library headers, filtered) says nothing.
    grep -v -E '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' "$log" || true
  done
  echo
  echo "[lint-cpp] ${#failed[@]} of ${#files[@]} files with findings ($((SECONDS - start)) s)"
  exit 1
fi
echo "[lint-cpp] ${#files[@]} files clean ($((SECONDS - start)) s)"

#!/usr/bin/env bash
# clang-tidy over the project's C++ sources with the checks of the top-level .clang-tidy. Every
# .cpp under src/ that the build compiles is checked, with the headers under src/ it includes;
# generated sources (Qt's moc and resources, packed assets) live in the build folder and are left
# out. Exits non-zero on any finding.
#
# A file that came out clean is not checked again while nothing that decides the result changed:
# its content, the project headers it includes (followed through the include paths of its compile
# command), its compile command with the checkout and build folders taken out (CI clones into a
# new folder each time), the .clang-tidy files that apply, clang-tidy's version and arguments, and
# the installed Debian packages (the system headers). Clean results are kept as empty files named
# by that hash (scripts/tidy_keys.py) in the cache folder; findings are never cached.
#   ZEFRA_BUILD       configured build folder holding compile_commands.json (default: build)
#   ZEFRA_LINT_JOBS   clang-tidy runs at once, 1 or 2 (default: 2)
#   ZEFRA_CACHE       cache root (default: ~/.cache/zefra); clean results go to its clang-tidy/
#   ZEFRA_TIDY_CACHE  0 checks every file whatever the cache holds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="${ZEFRA_BUILD:-build}"
jobs="${ZEFRA_LINT_JOBS:-2}"
[ "$jobs" = 1 ] || jobs=2
tidy="${CLANG_TIDY:-clang-tidy}"
cache="${ZEFRA_CACHE:-$HOME/.cache/zefra}/clang-tidy"
use_cache=1
[ "${ZEFRA_TIDY_CACHE:-1}" != 0 ] || use_cache=0
# The database comes from a GCC build, while clang-tidy parses with clang: Boost 1.74 detects
# coroutine support only on GCC, and GCC knows warnings clang does not.
extra_args="--extra-arg=-DBOOST_ASIO_HAS_CO_AWAIT=1 --extra-arg=-DBOOST_ASIO_HAS_STD_COROUTINE=1"
extra_args+=" --extra-arg=-Wno-unknown-warning-option"

if [ ! -f "$build/compile_commands.json" ]; then
  echo "[lint-cpp] $build/compile_commands.json missing; configure the build first (scripts/build-host.sh)" >&2
  exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What every result depends on beyond the file and its compile command.
{
  "$tidy" --version
  echo "$extra_args"
  dpkg-query -W -f='${Package} ${Version}\n' 2>/dev/null | sort
} >"$work/tool"

# The project's own sources, each once, with their cache keys ("key file" lines).
python3 scripts/tidy_keys.py "$build/compile_commands.json" "$root" "$(cd "$build" && pwd)" \
  "$work/tool" "$work/compile_commands.json" >"$work/files"
keys=()
files=()
while read -r key file; do keys+=("$key"); files+=("$file"); done <"$work/files"
if [ ${#files[@]} -eq 0 ]; then
  echo "[lint-cpp] no sources under src/ in $build/compile_commands.json" >&2
  exit 2
fi

check_one() {
  local key=$1 file=$2 name=${2#"$root"/} log start=$SECONDS
  log="$work/$(printf '%s' "$name" | tr '/' '_').log"
  # shellcheck disable=SC2086 # the extra arguments are plain words
  if "$tidy" -p "$work" --quiet $extra_args "$file" >"$log" 2>&1; then
    rm -f "$log"
    if [ "$use_cache" = 1 ]; then : >"$cache/$key"; fi
    echo "[lint-cpp] ok    $name ($((SECONDS - start)) s)"
  else
    echo "[lint-cpp] FAIL  $name ($((SECONDS - start)) s)"
  fi
}
export -f check_one
export tidy root work cache use_cache extra_args

start=$SECONDS
todo=()
cached=0
[ "$use_cache" = 0 ] || mkdir -p "$cache"
for i in "${!files[@]}"; do
  if [ "$use_cache" = 1 ] && [ -f "$cache/${keys[$i]}" ]; then
    touch "$cache/${keys[$i]}"
    cached=$((cached + 1))
  else
    todo+=("${keys[$i]}" "${files[$i]}")
  fi
done
if [ "$use_cache" = 1 ]; then
  echo "[lint-cpp] $cached of ${#files[@]} files unchanged since a clean check ($cache)"
fi
if [ ${#todo[@]} -gt 0 ]; then
  printf '%s\0' "${todo[@]}" | xargs -0 -n2 -P "$jobs" bash -c 'check_one "$1" "$2"' _
fi
# Clean results nobody asked for in two months belong to sources long gone.
if [ "$use_cache" = 1 ]; then find "$cache" -type f -mtime +60 -delete 2>/dev/null || true; fi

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

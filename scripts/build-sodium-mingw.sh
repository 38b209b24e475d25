#!/usr/bin/env bash
# Builds a static libsodium for 64-bit Windows (MinGW-w64) once per machine and prints its folder
# (include/, lib/libsodium.a); prints only the folder when it is already built. Debian has no
# MinGW build of libsodium, so it comes from Debian's source package, unpacked as Debian does:
# its one patch (debian/patches/series) is the backported fix of CVE-2025-69277 (the Ed25519
# point check), and the upstream tarball is a git export without configure, so autoreconf first.
# The Windows build uses it for signature checks only; its random numbers stay on CNG
# (common/secret_windows.cpp).
#   ZEFRA_CACHE   cache root (default: ~/.cache/zefra), shared by every clone
#   ZEFRA_JOBS    compile jobs (default 2)
# shellcheck disable=SC2016 # '$(FIELD)' below is apt-get indextargets' own placeholder syntax
set -euo pipefail

version=1.0.18-1+deb12u1
upstream=${version%-*}
cc=x86_64-w64-mingw32-gcc-posix
dest="${ZEFRA_CACHE:-$HOME/.cache/zefra}/libsodium-mingw-$version"
entry=/etc/apt/sources.list.d/zefra-deb-src.sources

say() { echo "[sodium-mingw] $*" >&2; }
fail() { say "$*"; exit 1; }
built() { [ -f "$dest/lib/libsodium.a" ] && [ -f "$dest/include/sodium.h" ]; }

if built; then
  echo "$dest"
  exit 0
fi

command -v "$cc" >/dev/null || fail "$cc not found (Debian package gcc-mingw-w64-x86-64-posix; run scripts/setup-system.sh)"
for tool in apt-get apt-cache dpkg-source autoreconf libtoolize make flock; do
  command -v "$tool" >/dev/null || fail "missing tool: $tool (run scripts/setup-system.sh)"
done

mkdir -p "$(dirname "$dest")"
exec 9>"$dest.lock"
# Another clone may be building it right now: wait for it, then take its result.
flock 9
if built; then
  echo "$dest"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

source_known() {
  apt-cache showsrc --only-source libsodium 2>/dev/null | grep -qxF "Version: $version"
}

# bookworm main's sources: the stanza of the deb entry that lists bookworm main, as deb-src.
add_source_entry() {
  local where file line
  where="$(apt-get indextargets --no-release-info --format '$(SOURCESENTRY)' \
    'Identifier: Packages' 'Release: bookworm' 'Component: main' | head -n 1)"
  file="${where%:*}"
  line="${where##*:}"
  case "$file" in
    *.sources) ;;
    *) fail "no deb822 entry (*.sources) for bookworm main in apt's sources${where:+ (found $where)}; add a deb-src entry for bookworm main by hand" ;;
  esac
  say "adding $entry (deb-src of $file)"
  # Blank lines end a stanza; the stanza's other fields (URIs, Suites, Components, Signed-By, even
  # a key written inline) are copied as they stand.
  awk -v want="$line" '
    /^[[:space:]]*$/ { if (NR > want) exit; stanza = ""; next }
    /^#/ { next }
    { sub(/^Types:.*/, "Types: deb-src"); stanza = stanza $0 "\n" }
    END { printf "%s", stanza }
  ' "$file" | "${sudo_cmd[@]}" tee "$entry.tmp" >/dev/null
  grep -q '^URIs:' "$entry.tmp" || { "${sudo_cmd[@]}" rm -f "$entry.tmp"; fail "could not read the bookworm stanza of $file"; }
  "${sudo_cmd[@]}" chmod 0644 "$entry.tmp"
  "${sudo_cmd[@]}" mv "$entry.tmp" "$entry"
}

if ! source_known; then
  if [ -z "$(apt-get indextargets --no-release-info --format '$(SITE)' \
        'Identifier: Sources' 'Release: bookworm' 'Component: main')" ]; then
    add_source_entry
  fi
  say "refreshing apt's lists for the source package"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 ||
    fail "apt-get update failed (no network?); the Windows build needs Debian's libsodium $version source once"
  source_known || fail "Debian's sources do not list libsodium $version (the archive moved on?); update version= in $0"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zefra-sodium-mingw.XXXXXX")"
trap 'rm -rf "$work" "$dest.tmp.$$"' EXIT
# A build stopped half-way leaves its folder; nobody else builds while the lock is held.
rm -rf "$dest".tmp.*

say "fetching Debian's source of libsodium $version"
# apt checks the files against the hashes of the signed index.
(cd "$work" && apt-get source --download-only -qq "libsodium=$version") >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "could not download libsodium $version's source (no network?)"; }
srcdir="$work/libsodium-$upstream"
dpkg-source -x "$work/libsodium_$version.dsc" "$srcdir" >>"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "could not unpack libsodium_$version.dsc"; }

jobs="${ZEFRA_JOBS:-2}"
say "building libsodium $upstream for x86_64-w64-mingw32 with $jobs jobs (about a minute on 2 cores)"
# Not autogen.sh: it would fetch newer config.guess/config.sub from the network. The prefix is
# the final folder (configure writes it into libsodium.pc); the files go to a temporary one beside
# it, moved into place once complete, so a half-built folder is never taken for a build.
(
  cd "$srcdir"
  autoreconf -fi &&
    ./configure --host=x86_64-w64-mingw32 --disable-shared --enable-static --disable-dependency-tracking \
      --prefix="$dest" CC="$cc" &&
    nice -n 10 make -j"$jobs" &&
    make install prefix="$dest.tmp.$$"
) >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; fail "build failed (log above)"; }

[ -f "$dest.tmp.$$/lib/libsodium.a" ] || fail "make install left no lib/libsodium.a"
rm -rf "$dest"
mv "$dest.tmp.$$" "$dest"
say "built: $dest"
echo "$dest"

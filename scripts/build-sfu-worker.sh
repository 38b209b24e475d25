#!/usr/bin/env bash
# Builds mediasoup's worker (3.11.21) from its npm tarball against Debian's libraries and caches
# the binary where scripts/sfu-worker-path.sh says. Does nothing when the binary is already there.
#
# mediasoup's meson.build pulls every dependency through wrap files (network downloads), which
# cannot work here; each wrap is replaced by a tiny local subproject that hands meson.build the
# system pkg-config dependency under the variable name it asks for.
set -euo pipefail

version=3.11.21
here="$(cd "$(dirname "$0")" && pwd)"
dest="$("$here/sfu-worker-path.sh")"

if [ -x "$dest" ] && [ "${1:-}" != "--force" ]; then
  echo "[sfu-worker] cached: $dest"
  exit 0
fi

for tool in meson ninja pkg-config npm; do
  command -v "$tool" >/dev/null || { echo "[sfu-worker] missing tool: $tool (run scripts/setup-system.sh)" >&2; exit 1; }
done
for pc in openssl libuv libsrtp2 usrsctp nlohmann_json absl_flat_hash_map absl_btree absl_strings absl_optional; do
  pkg-config --exists "$pc" || { echo "[sfu-worker] missing Debian library (pkg-config $pc)" >&2; exit 1; }
done

jobs="${SFU_BUILD_JOBS:-2}"
work="$(mktemp -d "${TMPDIR:-/tmp}/zefra-sfu-worker.XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "[sfu-worker] fetching mediasoup@$version tarball"
(cd "$work" && npm pack --silent "mediasoup@$version" >/dev/null && tar xzf "mediasoup-$version.tgz")
worker="$work/package/worker"
subs="$worker/subprojects"
rm -f "$subs"/*.wrap

# write_subproject NAME LANG BODY [OPTIONS]: a local subproject named like the wrap it replaces;
# OPTIONS declares the options that meson.build passes to it (they are accepted and ignored).
write_subproject() {
  mkdir -p "$subs/$1"
  printf "%s\n" "${4:-}" > "$subs/$1/meson_options.txt"
  printf "project('%s', '%s', version: 'system')\n%s\n" "$1" "$2" "$3" > "$subs/$1/meson.build"
  # Source for placeholder libraries that only the non-default shared-library target links.
  echo "int zefra_placeholder_$(echo "$1" | tr -c 'a-z0-9\n' '_')(void) { return 0; }" > "$subs/$1/placeholder.c"
}

write_subproject openssl c "
openssl_dep = dependency('openssl')
libcrypto_dep = dependency('libcrypto')
libssl_dep = dependency('libssl')
libcrypto_lib = static_library('placeholder_crypto', 'placeholder.c')
libssl_lib = static_library('placeholder_ssl', 'placeholder.c')"

write_subproject nlohmann_json c "
nlohmann_json_dep = dependency('nlohmann_json')"

write_subproject libuv c "
libuv_dep = dependency('libuv')
libuv = static_library('placeholder_uv', 'placeholder.c')" "
option('build_tests', type: 'boolean', value: false)
option('build_benchmarks', type: 'boolean', value: false)"

# Debian installs srtp.h under include/srtp2/ while mediasoup includes <srtp.h>.
write_subproject libsrtp2 c "
srtp = dependency('libsrtp2')
libsrtp2_dep = declare_dependency(
  dependencies: srtp,
  compile_args: ['-I' + srtp.get_variable(pkgconfig: 'includedir') / 'srtp2'])
libsrtp2 = static_library('placeholder_srtp', 'placeholder.c')" "
option('crypto-library', type: 'string', value: 'openssl')
option('crypto-library-kdf', type: 'string', value: 'disabled')
option('tests', type: 'string', value: 'disabled')"

write_subproject usrsctp c "
usrsctp_dep = dependency('usrsctp')
usrsctp = static_library('placeholder_usrsctp', 'placeholder.c')" "
option('sctp_build_programs', type: 'boolean', value: false)"

write_subproject abseil-cpp c "
absl_container_dep = declare_dependency(dependencies: [
  dependency('absl_flat_hash_map'), dependency('absl_flat_hash_set'),
  dependency('absl_btree'), dependency('absl_inlined_vector')])
absl_strings_dep = dependency('absl_strings')
absl_types_dep = dependency('absl_optional')
absl_container_lib = static_library('placeholder_absl', 'placeholder.c')"

write_subproject catch2 c "
catch2_dep = declare_dependency()"

echo "[sfu-worker] configuring"
cd "$worker"
# meson puts ccache in front of the compilers when it finds it: keep its cache with the others,
# paths taken relative to this throw-away folder.
. "$here/ccache.sh"
if [ ${#zefra_ccache_env[@]} -gt 0 ]; then export "${zefra_ccache_env[@]}" CCACHE_BASEDIR="$work"; fi
# C++17 so that absl's string_view/optional are the std ones, as Debian's abseil was built.
meson setup out --buildtype release -Db_ndebug=true -Db_pie=true -Dcpp_std=c++17 \
  --wrap-mode=nodownload >"$work/meson.log" 2>&1 || { cat "$work/meson.log" >&2; exit 1; }

echo "[sfu-worker] compiling with $jobs jobs (about 5 minutes on 2 cores)"
nice -n 10 ninja -C out -j "$jobs" mediasoup-worker

mkdir -p "$(dirname "$dest")"
install -m 0755 out/mediasoup-worker "$dest.tmp"
mv "$dest.tmp" "$dest"
echo "[sfu-worker] built: $dest"

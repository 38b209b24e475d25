#!/usr/bin/env bash
# Source this from a build script: puts ccache in front of the compilers CMake configures, with
# one cache outside the checkout (beside the SFU worker's) shared by every build folder and every
# clone. CI clones into a new folder each time, so paths under the checkout are hashed relative
# to it (base_dir) and the working directory is left out of the hash (hash_dir=false); the cost is
# that the compile folder recorded in a cached object's debug information may name an older clone.
# The settings go into the launcher itself, so a plain `cmake --build` uses the same cache.
#   ZEFRA_CCACHE=0   build without the cache
#   ZEFRA_CACHE      cache root (default: ~/.cache/zefra); the compiler cache is its ccache/
# Sets zefra_ccache_args: the -D options for cmake (empty without ccache).
zefra_ccache_args=()
zefra_ccache_env=()
if [ "${ZEFRA_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  zefra_ccache_env=(
    "CCACHE_DIR=${ZEFRA_CACHE:-$HOME/.cache/zefra}/ccache"
    "CCACHE_BASEDIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    "CCACHE_NOHASHDIR=1"
  )
  zefra_ccache_launcher="$(command -v env);$(IFS=';'; echo "${zefra_ccache_env[*]}");$(command -v ccache)"
  zefra_ccache_args=(
    "-DCMAKE_C_COMPILER_LAUNCHER=$zefra_ccache_launcher"
    "-DCMAKE_CXX_COMPILER_LAUNCHER=$zefra_ccache_launcher"
  )
else
  # Configured before with the cache: take it out again.
  zefra_ccache_args=(-UCMAKE_C_COMPILER_LAUNCHER -UCMAKE_CXX_COMPILER_LAUNCHER)
fi

#!/usr/bin/env bash
# make deb: the Debian package of the desktop program, into <build>/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
for tool in dpkg-shlibdeps fakeroot; do
  command -v "$tool" >/dev/null || { echo "[deb] $tool not found (Debian packages dpkg-dev, fakeroot)" >&2; exit 1; }
done
(cd "$build" && fakeroot cpack -G DEB >/dev/null)
ls "$build"/packages/zefra-doza_*.deb

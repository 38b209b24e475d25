#!/usr/bin/env bash
# make install-user: the desktop program for this user only, in a folder the user owns, so it can
# update itself. The executable goes to ~/.local/lib/zefra-doza/, a link to it to ~/.local/bin,
# the desktop file and icons under ~/.local/share. ZEFRA_INSTALL_HOME puts it elsewhere (tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${ZEFRA_BUILD:-build}"
home="${ZEFRA_INSTALL_HOME:-$HOME}"
program="$build/src/host/zefra"
[ -x "$program" ] || { echo "[install-user] $program not built (make host)" >&2; exit 1; }

lib="$home/.local/lib/zefra-doza"
bin="$home/.local/bin"
share="$home/.local/share"
mkdir -p "$lib" "$bin" "$share/applications"

# Beside the running copy, never over it: a rename keeps a running program's file intact.
tmp="$(mktemp "$lib/.zefra.install-XXXXXX")"
trap 'rm -f "$tmp"' EXIT
cp "$program" "$tmp"
strip --strip-debug "$tmp" 2>/dev/null || true
chmod 755 "$tmp"
mv -f "$tmp" "$lib/zefra"
trap - EXIT
ln -sfn "$lib/zefra" "$bin/zefra"

sed "s|^Exec=.*|Exec=$lib/zefra|" src/host/zud.izavadeza.voz.desktop >"$share/applications/zud.izavadeza.voz.desktop"
for size in 32 128; do
  mkdir -p "$share/icons/hicolor/${size}x${size}/apps"
  cp src/host/icons/${size}x${size}.png "$share/icons/hicolor/${size}x${size}/apps/zud.izavadeza.voz.png"
done
command -v update-desktop-database >/dev/null && update-desktop-database -q "$share/applications" || true
echo "[install-user] $lib/zefra (started as $bin/zefra)"

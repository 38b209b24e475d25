#!/usr/bin/env bash
# The development key pair that signs update packages of local builds and the development feed:
# made once per machine in the cache folder (never in the checkout), unencrypted so scripts can
# sign without a prompt. Prints the Base64 of the public-key file, the form the build takes;
# with --secret, the secret key's path instead. Release builds pass their own key.
set -euo pipefail
dir="${ZEFRA_CACHE:-$HOME/.cache/zefra}/update-key"
if [ ! -s "$dir/zefra.pub" ] || [ ! -s "$dir/zefra.key" ]; then
  if ! command -v minisign >/dev/null; then
    echo "[update-key] minisign not found (Debian package minisign)" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$dir")"
  tmp="$(mktemp -d "$dir.tmp.XXXXXX")"
  chmod 700 "$tmp"
  minisign -G -W -p "$tmp/zefra.pub" -s "$tmp/zefra.key" >/dev/null
  # Another clone may have made one meanwhile: the first one stays.
  if ! mv -T "$tmp" "$dir" 2>/dev/null; then rm -rf "$tmp"; fi
fi
if [ "${1:-}" = "--secret" ]; then
  echo "$dir/zefra.key"
else
  base64 -w0 "$dir/zefra.pub"
  echo
fi

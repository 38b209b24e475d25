#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring Secret Service,
# in a throw-away home so the user's own keyring is never touched.
set -euo pipefail
# Caches found through HOME (the SFU worker) stay where they are.
export ZEFRA_CACHE="${ZEFRA_CACHE:-$HOME/.cache/zefra}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  printf "zefra-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  for _ in $(seq 50); do
    secret-tool search --all service zefra-probe >/dev/null 2>&1 && break
    sleep 0.1
  done
  exec "$@"' bash "$@" 2> >(grep -v "Failed to set fd limit" >&2)

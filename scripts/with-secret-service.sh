#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring Secret Service,
# in a throw-away home so the user's own keyring is never touched. The command runs as a child:
# its exit status is this script's, and the throw-away home (keyring, web view data) is removed
# afterwards, also when the command fails or the script is interrupted.
set -euo pipefail
# Caches found through HOME (the SFU worker) stay where they are.
export ZEFRA_CACHE="${ZEFRA_CACHE:-$HOME/.cache/zefra}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A signal ends the script through exit, so the clean-up above runs.
trap 'exit 130' INT
trap 'exit 143' TERM
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- bash -c '
  printf "zefra-test" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  for _ in $(seq 50); do
    secret-tool search --all service zefra-probe >/dev/null 2>&1 && break
    sleep 0.1
  done
  exec "$@"' bash "$@" 2> >(grep -v "Failed to set fd limit" >&2) || status=$?
exit "$status"

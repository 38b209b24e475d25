#!/usr/bin/env bash
# Prints the capture path that is not the interface's default ("frames" or "worklet").
set -euo pipefail
cd "$(dirname "$0")/.."
default=$(sed -n "s/^  captureEngine: '\([a-z]*\)',$/\1/p" ui/core/stores/settingsStore.ts)
case "$default" in
  frames) echo worklet ;;
  worklet) echo frames ;;
  *) echo "no default capture path found in settingsStore.ts" >&2; exit 1 ;;
esac

#!/usr/bin/env bash
# Where the SFU worker built from mediasoup's npm package is cached, keyed by version.
echo "${ZEFRA_CACHE:-$HOME/.cache/zefra}/mediasoup-worker-3.11.21/mediasoup-worker"

#!/usr/bin/env bash
# Installs the Debian packages the build, the product and the tests need. Idempotent: only
# missing packages are installed, and apt's lists are refreshed only when something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # host
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev
  libboost-dev libsodium-dev libbrotli-dev libsecret-1-dev nlohmann-json3-dev
  libxi-dev libx11-dev libxcb1-dev libxss-dev libgtest-dev googletest
  # the interface draws some icons and texts with emoji
  fonts-noto-color-emoji
  # SFU worker build for the development service
  meson libssl-dev libuv1-dev libsrtp2-dev libusrsctp-dev libabsl-dev
  # tests: display and clipboard, credential store, browser, fuzzing, network namespaces, loudness reference
  xvfb xauth xdotool x11-utils xclip dbus dbus-x11 gnome-keyring libsecret-tools chromium
  # tests: a window manager and a compositor for the overlay window
  openbox xcompmgr
  clang libclang-rt-14-dev iproute2 brotli ffmpeg
  # tests: signed updates checked against the reference tool; the package's contents and install
  minisign dpkg-dev fakeroot
  # lint
  clang-tidy python3
  # compiler cache for the host, fuzzer and Windows builds (scripts/ccache.sh)
  ccache
  # Windows backends: cross toolchain (POSIX threads) and Wine to run their tests
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
  # libsodium for Windows, built from Debian's source package (scripts/build-sodium-mingw.sh)
  autoconf automake libtool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "[setup] installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

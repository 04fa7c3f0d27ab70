#!/usr/bin/env bash
# Installs the Debian 12 packages that Lumivane needs, and only those that
# are missing:
#   tools/install-deps.sh               building, running and testing (the lot)
#   tools/install-deps.sh --build-only  building the program and its package
set -euo pipefail

# Building the program and making its Debian package (tools/make-package.sh).
build_packages=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev libjpeg62-turbo-dev liblcms2-dev libgif-dev
  libxcb1-dev
  libxss-dev
  dpkg-dev file
)

# Running it, and the tests, benchmarks and package checks on top.
test_packages=(
  fonts-liberation fonts-dejavu-core
  xvfb xdotool imagemagick x11-utils x11-xserver-utils wmctrl xauth openbox
  clang libclang-rt-14-dev
  libbenchmark-dev
  libfuse3-dev fuse3
  dbus-daemon
  weston qt6-wayland
  desktop-file-utils appstream groff-base lintian xdg-utils libglib2.0-bin
)

packages=("${build_packages[@]}")
case ${1:-} in
  --build-only) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--build-only]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"

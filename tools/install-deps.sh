#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing
# Lumivane need, and only those that are missing.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev libjpeg62-turbo-dev liblcms2-dev
  fonts-liberation fonts-dejavu-core
  libxcb1-dev
  xvfb xdotool imagemagick x11-utils xauth openbox
  clang libclang-rt-14-dev
  libbenchmark-dev
  libxss-dev dbus-daemon
  weston qt6-wayland
  desktop-file-utils appstream dpkg-dev groff-base
)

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

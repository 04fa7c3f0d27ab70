#!/usr/bin/env bash
# Installs what is missing, builds Lumivane and runs every test: unit and
# dialog tests on Qt's offscreen platform, the settings reader's fuzz run,
# and the end-to-end tests of the real program on Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
cd build
ctest --output-on-failure -j "$(nproc)"

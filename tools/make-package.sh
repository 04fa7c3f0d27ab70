#!/usr/bin/env bash
# Builds Lumivane's Debian package, and nothing else: configures a build
# folder of its own without the tests and benchmarks, builds the program and
# runs cpack. Prints the package's path. Needs what
#   tools/install-deps.sh --build-only
# installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUMIVANE_TESTS=OFF -DLUMIVANE_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/lumivane_*.deb

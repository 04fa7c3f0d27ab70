#!/usr/bin/env bash
# Installs what is missing, builds Lumivane and starts the slide show on the
# desktop. The settings file Lumivane.ini is kept beside the program, in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
exec build/lumivane

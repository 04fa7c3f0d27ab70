#!/usr/bin/env bash
# Regenerates the small GIF fixtures (Qt can read GIF but not write it).
# Needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"
# 40 x 30, red.
convert -size 40x30 xc:red -strip red-40x30.gif
# 20 x 20: the left half transparent, the right half green.
convert -size 10x20 xc:none -size 10x20 xc:lime +append \
  -strip transparent-left.gif

#!/usr/bin/env bash
# Builds the picture loader's fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it briefly from the seed pictures
# and the pictures of the loader's tests.
# No single allocation may exceed the load budget (the smallest, 256 MiB,
# which the target sets), and the whole process may not grow past the budget
# on top of what the sanitizers and Qt take at start, plus one more budget:
# libFuzzer runs a new input twice, and AddressSanitizer keeps the first
# run's freed picture in its quarantine while the second decodes.
# Usage: run-fuzz-pictures.sh SOURCE_ROOT WORK_DIR [SECONDS]
set -euo pipefail
src=$1
work=$2
seconds=${3:-25}
here="$src/tests/fuzz"
mkdir -p "$work/pictures"
cp -n "$here"/pictures/* "$work/pictures/" 2>/dev/null || true
# The loader tests' own pictures as further seeds, made by their generators.
clang++ -std=c++17 -O1 -fPIC -I "$src" $(pkg-config --cflags Qt6Gui) \
  "$src/tests/ShownPictures.cpp" "$here/write_seeds.cpp" $(pkg-config --libs Qt6Gui libjpeg) -o "$work/write_seeds"
QT_QPA_PLATFORM=offscreen "$work/write_seeds" "$work/pictures"
clang++ -std=c++17 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$src" $(pkg-config --cflags Qt6Gui) \
  "$src/platform/PictureLoader.cpp" "$src/platform/LoadBudget.cpp" "$src/platform/JpegDecoder.cpp" \
  "$src/platform/BmpForQt.cpp" "$src/platform/GifDecoder.cpp" \
  "$src/platform/ErrorTable.cpp" "$src/platform/ColourProfile.cpp" "$src/platform/ColourConvert.cpp" "$here/fuzz_pictures.cpp" \
  $(pkg-config --libs Qt6Gui lcms2) -ljpeg -lgif -o "$work/fuzz_pictures"
cd "$work"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="quarantine_size_mb=32:malloc_context_size=10:${ASAN_OPTIONS:-}"
./fuzz_pictures -max_total_time="$seconds" -seed=1 -max_len=8192 -timeout=20 \
  -malloc_limit_mb=256 -rss_limit_mb=$((256 + 256 + 256)) -print_final_stats=1 pictures 2>&1 | tail -n 14

#!/usr/bin/env bash
# Builds the settings reader's fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it briefly from the seed corpus.
# Usage: run-fuzz.sh SOURCE_ROOT WORK_DIR [SECONDS]
set -euo pipefail
src=$1
work=$2
seconds=${3:-20}
here="$src/tests/fuzz"
mkdir -p "$work/corpus"
cp -n "$here"/corpus/* "$work/corpus/" 2>/dev/null || true
clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I "$src" "$src/settings/SettingsFile.cpp" "$here/fuzz_settings.cpp" -o "$work/fuzz_settings"
cd "$work"
./fuzz_settings -max_total_time="$seconds" -seed=1 -max_len=4096 -print_final_stats=1 corpus 2>&1 | tail -n 12

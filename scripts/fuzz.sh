#!/usr/bin/env bash
# Builds the .part.met fuzzer with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in
# build/fuzz and runs it for a bounded time (default 60 s) from a starting corpus that the corpus
# generator writes, plus the inputs kept in tests/native/part_met_regressions/.
#   scripts/fuzz.sh [SECONDS]
# A crash, a sanitizer report or a broken check fails the run; the input is left in
# build/fuzz/artifacts/. Keep it as a regression case by copying it into
# tests/native/part_met_regressions/ (the native tests read every file there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}
dir=build/fuzz

if [ ! -f "$dir/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_BUILD_FUZZ=ON -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF
fi
cmake --build "$dir" -j"${HX_JOBS:-2}" --target hx_part_met_fuzz hx_make_part_met_corpus

corpus=$dir/corpus/part_met
rm -rf "$corpus"
mkdir -p "$corpus" "$dir/artifacts"
"$dir/fuzz/hx_make_part_met_corpus" "$corpus"
extra=()
[ -d tests/native/part_met_regressions ] && extra+=(tests/native/part_met_regressions)

# New inputs go to the first folder (a scratch copy); the others are only read.
"$dir/fuzz/hx_part_met_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$corpus" "${extra[@]}"

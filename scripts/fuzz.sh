#!/usr/bin/env bash
# Builds the fuzzers with clang (AddressSanitizer and UndefinedBehaviorSanitizer) in build/fuzz and
# runs each for its share of a bounded time (default 60 s in all) from a starting corpus that its
# corpus generator writes, plus the inputs kept in its regressions folder:
#   part_met  the .part.met reader                     tests/native/part_met_regressions/
#   amule     External Connections answers and         tests/native/amule_regressions/
#             canceled.met (the first byte chooses)
#   client_conf  amule.conf, eMule's preferences.ini   (none yet)
#             and Category.ini, and the evidence drawn
#             from download names, setting.ini's values (the first byte chooses)
#   scripts/fuzz.sh [SECONDS]
# A crash, a sanitizer report or a broken check fails the run; the input is left in
# build/fuzz/artifacts/. Keep it as a regression case by copying it into the target's regressions
# folder (the native tests read every file there).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
seconds=${1:-60}
dir=build/fuzz
targets=(part_met amule client_conf)

if [ ! -f "$dir/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_BUILD_FUZZ=ON -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF
fi
build=()
for target in "${targets[@]}"; do build+=("hx_${target}_fuzz" "hx_make_${target}_corpus"); done
cmake --build "$dir" -j"${HX_JOBS:-2}" --target "${build[@]}"

share=$((seconds / ${#targets[@]}))
[ "$share" -gt 0 ] || share=1
mkdir -p "$dir/artifacts"
for target in "${targets[@]}"; do
  echo "==== fuzzing $target for $share s"
  corpus=$dir/corpus/$target
  rm -rf "$corpus"
  mkdir -p "$corpus"
  "$dir/fuzz/hx_make_${target}_corpus" "$corpus"
  extra=()
  [ -d "tests/native/${target}_regressions" ] && extra+=("tests/native/${target}_regressions")
  # New inputs go to the first folder (a scratch copy); the others are only read.
  "$dir/fuzz/hx_${target}_fuzz" -max_total_time="$share" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/$target-" "$corpus" "${extra[@]}"
done

#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang 14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) in their own tree,
# build-fuzz, and runs each for a bounded time from its seeds: the kept
# corpus of tests/fuzz/corpus/<target> (every crash found stays there as a
# regression case) and the seeds the build writes from the current code.
#   scripts/fuzz.sh [seconds per target]   (default 10: about a minute in all)
# A crash, leak or sanitizer report fails the run; its input is left in
# build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-10}
jobs=${QALIX_FUZZ_JOBS:-$(nproc)}

cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14
cmake --build build-fuzz -j "$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/write_seeds "$work/seeds"
mkdir -p build-fuzz/artifacts
for dir in tests/fuzz/corpus/*/; do
  target=$(basename "$dir")
  corpora=("$dir")
  if [ -d "$work/seeds/$target" ]; then corpora+=("$work/seeds/$target"); fi
  mkdir -p "$work/new/$target"
  echo "== $target (${seconds}s)"
  TMPDIR="$work" build-fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_funcs=0 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$target-" "$work/new/$target" "${corpora[@]}"
done

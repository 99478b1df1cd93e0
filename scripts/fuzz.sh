#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang 14 (libFuzzer,
# AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for a bounded
# time from its seeds: the kept corpus of tests/fuzz/corpus/<target> (every
# crash found stays there as a regression case) and the seeds the build
# writes from the current code.
#   scripts/fuzz.sh [seconds per target]   (default 10: about a minute in all)
# The targets are built in the clang sanitizer tree QALIX_FUZZ_TREE names
# (scripts/test.sh hands it build-asan, which built them beside the tests),
# else in build-fuzz, a tree of the back end alone.
# A crash, leak or sanitizer report fails the run; its input is left in
# <tree>/artifacts.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds=${1:-10}
jobs=${QALIX_FUZZ_JOBS:-$(nproc)}
tree=${QALIX_FUZZ_TREE:-build-fuzz}

# A tree made before the targets moved into the main project is made again.
if [ -f "$tree/CMakeCache.txt" ] && ! grep -q '^QALIX_FUZZ:BOOL=ON$' "$tree/CMakeCache.txt"; then
  [ -z "${QALIX_FUZZ_TREE:-}" ] || { echo "$tree is not a fuzz tree (QALIX_FUZZ=ON)" >&2; exit 1; }
  rm -rf "$tree"
fi
if [ ! -f "$tree/CMakeCache.txt" ]; then
  cmake -S . -B "$tree" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DQALIX_WERROR=ON -DQALIX_SANITIZE=ON -DQALIX_FUZZ=ON \
    -DQALIX_TESTS=OFF -DQALIX_BENCH=OFF -DQALIX_FRONTEND=OFF -DQALIX_BINDINGS=OFF
fi
cmake --build "$tree" -j "$jobs" --target qalix_fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tree"/tests/fuzz/write_seeds "$work/seeds"
mkdir -p "$tree"/artifacts
# The targets run side by side, as many at a time as there are jobs; each
# one's report is printed whole when it ends.
fuzz_one() {
  local target=$1 dir=$2
  local corpora=("$dir")
  if [ -d "$work/seeds/$target" ]; then corpora+=("$work/seeds/$target"); fi
  mkdir -p "$work/new/$target"
  TMPDIR="$work" "$tree"/tests/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_funcs=0 \
    -print_final_stats=1 -artifact_prefix="$tree/artifacts/$target-" "$work/new/$target" "${corpora[@]}" \
    > "$work/$target.log" 2>&1
}
failed=0
running=0
targets=()
for dir in tests/fuzz/corpus/*/; do
  target=$(basename "$dir")
  targets+=("$target")
  if [ "$running" -ge "$jobs" ]; then wait -n || failed=1; running=$((running - 1)); fi
  echo "== $target (${seconds}s)"
  fuzz_one "$target" "$dir" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do wait -n || failed=1; running=$((running - 1)); done
for target in "${targets[@]}"; do
  echo "== $target"
  cat "$work/$target.log"
done
exit "$failed"

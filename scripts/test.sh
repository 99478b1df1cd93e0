#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the back end twice
# (a normal build and one with AddressSanitizer + UndefinedBehaviorSanitizer,
# both with warnings as errors), the front end's lint and unit tests, the flows in
# Chromium against the loopback bridge, and the same flows in the real
# desktop window, driven through WebKitWebDriver under a virtual display.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh

jobs=$(nproc)
# The tests and flows make thousands of small databases and wait for each
# write to reach the disk; where the machine has room in memory their files
# go there, and the waiting with them (about a third of the tests' time).
scratch=$(mktemp -d)
if [ -d /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 {print $4}')" -ge 4194304 ]; then
  rmdir "$scratch"
  scratch=$(mktemp -d /dev/shm/qalix-test-XXXXXX)
  export TMPDIR="$scratch"
fi
# The sanitizer tree's build, while it runs in the background (see below).
asan_build=
finish() {
  if [ -n "$asan_build" ]; then kill -- -"$asan_build" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT
started=$SECONDS
step() { echo "== $1 ($((SECONDS - started)) s in)"; }
# The window's tests run on a virtual display without a graphics card; there
# the web engine paints with the CPU, not through the software GL driver,
# which crashed the page under load once (a segfault in Mesa's swrast).
export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
# ctest starts the longest tests first when it knows their times; a new tree
# starts from those of a two-core run, kept in tests/ctest_costs.txt.
known_costs() {
  mkdir -p "$1/Testing/Temporary"
  [ -f "$1/Testing/Temporary/CTestCostData.txt" ] || cp tests/ctest_costs.txt "$1/Testing/Temporary/CTestCostData.txt"
}
step "building the normal tree"
# No debug information here: a failing test names its file and line itself,
# and line tables cost a tenth of the compile time. The sanitizer tree below
# keeps them (-g1), so that its reports name file and line.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQALIX_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
cmake --build build -j "$jobs"
known_costs build

# The sanitizer tree builds only what its tests run and the fuzz targets: no
# benchmarks, no front end and no bindings (the tree above built and checked
# both). It is clang's, so the fuzz targets (libFuzzer is clang's) share its
# back end instead of building it a third time; the tree above is g++'s.
# It compiles in the background at the lowest priority while the normal
# tree's tests, the front end's checks and the flows run: they leave cores
# idle while they wait (for pages, the programs they start, timers), and the
# compiler gets only that time. Its log is shown when it is waited for.
# It links with LLVM's lld: its binaries carry the sanitizers and line tables,
# and the default linker took four times as long over them (41 s against 11 s
# for the ten binaries on two cores), most of it at the end of the build,
# where the links wait for one another and the tests wait for the links.
step "building the sanitizer tree, in the background"
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DQALIX_WERROR=ON \
  -DQALIX_SANITIZE=ON -DQALIX_FUZZ=ON -DQALIX_BENCH=OFF -DQALIX_FRONTEND=OFF -DQALIX_BINDINGS=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS="-fuse-ld=lld"
# A session of its own, so that it can be ended as a whole; where the kernel
# schedules sessions as groups (autogroup), the group is made as humble as
# its processes, or it would take a core's share against the tests.
setsid sh -c '{ echo 19 > /proc/self/autogroup; } 2>/dev/null; exec nice -n 19 cmake --build build-asan -j "$1"' \
  sh "$jobs" > "$scratch/build-asan.log" 2>&1 &
asan_build=$!

step "the normal tree's tests"
(cd build && ctest --output-on-failure -j "$jobs")

if [ -f frontend/package.json ]; then
  step "the front end's lint and unit tests"
  (cd frontend && npm run lint)
  (cd frontend && npm test)
  if [ -f frontend/e2e/run.mjs ]; then
    step "the flows"
    # The two roads run side by side (each spends most of its time waiting
    # for its page); each one's report is printed whole when both have ended.
    (cd frontend && node e2e/run.mjs ../build/qalix) > "$scratch/flows-browser.log" 2>&1 &
    browser=$!
    (cd frontend && xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- \
      node e2e/run.mjs --window ../build/qalix) > "$scratch/flows-window.log" 2>&1 &
    window=$!
    failed=0
    wait "$browser" || failed=1
    wait "$window" || failed=1
    echo "== flows in Chromium through the bridge"
    cat "$scratch/flows-browser.log"
    echo "== flows in the desktop window"
    cat "$scratch/flows-window.log"
    [ "$failed" -eq 0 ]
  fi
fi

step "the sanitizer tree's build, waited for"
# Nothing of this run competes with it now; lowest priority would leave it
# only the idle time of a machine that others keep busy, for as long as they
# do. Its processes (ninja gives each compile a process group of its own, so
# the session is the handle) and its group go back to the normal priority.
renice -n 0 -p $(pgrep -s "$asan_build") > /dev/null 2>&1 || true
{ echo 0 > "/proc/$asan_build/autogroup"; } 2>/dev/null || true
build_failed=0
wait "$asan_build" || build_failed=1
asan_build=
cat "$scratch/build-asan.log"
[ "$build_failed" -eq 0 ]
known_costs build-asan
step "the sanitizer tree's tests"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
step "the fuzz targets"
QALIX_FUZZ_TREE=build-asan bash scripts/fuzz.sh  # the fuzz targets (libFuzzer), about a minute in all
step "all passed"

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
# Line tables only (-g1): failures and sanitizer reports still name file and
# line, and full debug info would cost over a third of the compile time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQALIX_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

# The sanitizer tree builds only what its tests run and the fuzz targets: no
# benchmarks, no front end and no bindings (the tree above built and checked
# both). It is clang's, so the fuzz targets (libFuzzer is clang's) share its
# back end instead of building it a third time; the tree above is g++'s.
cmake -S . -B build-asan -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=Debug -DQALIX_WERROR=ON \
  -DQALIX_SANITIZE=ON -DQALIX_FUZZ=ON -DQALIX_BENCH=OFF -DQALIX_FRONTEND=OFF -DQALIX_BINDINGS=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs")
QALIX_FUZZ_TREE=build-asan bash scripts/fuzz.sh  # the fuzz targets (libFuzzer), about a minute in all

if [ -f frontend/package.json ]; then
  (cd frontend && npm run lint)
  (cd frontend && npm test)
  if [ -f frontend/e2e/run.mjs ]; then
    (cd frontend && node e2e/run.mjs ../build/qalix)
    (cd frontend && xvfb-run -a -s "-screen 0 1366x768x24" dbus-run-session -- \
      node e2e/run.mjs --window ../build/qalix)
  fi
fi

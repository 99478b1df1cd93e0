#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it: the desktop
# window, or on a machine with no display the loopback bridge, whose address
# it prints for a browser.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQALIX_TESTS=OFF -DQALIX_BENCH=OFF
cmake --build build -j "$(nproc)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/qalix "$@"
else
  exec ./build/qalix --serve "$@"
fi

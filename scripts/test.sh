#!/usr/bin/env bash
# Sets up, builds and runs every test: unit and integration tests offscreen, end-to-end
# tests of the real binary under their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$(nproc)"
cd build/test
ctest --output-on-failure -j"$(nproc)" --timeout 300

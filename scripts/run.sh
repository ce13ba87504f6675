#!/usr/bin/env bash
# Sets up, builds and runs Quorvil, saying each step in one line: on a busy machine the
# install and the build take minutes, and silence would read as a hang.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "quorvil: checking the packages it needs (installs what is missing; may take minutes)..."
scripts/setup.sh
echo "quorvil: building into build/release (the first build takes a few minutes)..."
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/release -j"$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
  echo "quorvil: starting. Its icon sits in the panel's tray: click it for the snippet window," \
    "right-click it for the menu; with no tray the window opens by itself." \
    "build/release/quorvil --toggle also opens and closes the window; Ctrl+C here ends it."
fi
exec build/release/quorvil "$@"

#!/usr/bin/env bash
# Builds everything and runs every test: unit tests, the page's tests, the window under Xvfb and
# the whole application against nginx.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
bash scripts/check-format.sh
build=${LAUNCHER_BUILD_DIR:-$top/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
cd "$build"
ctest --output-on-failure --timeout 900 -j "$(nproc)"

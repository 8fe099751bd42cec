#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from the checked-in .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || command -v clang-format)
git ls-files -z '*.cpp' '*.hpp' '*.c' '*.h' | xargs -0 "$formatter" --dry-run --Werror

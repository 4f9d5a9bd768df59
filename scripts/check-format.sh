#!/usr/bin/env bash
# Checks that every tracked C and C++ source is formatted as .clang-format says; lists the files that are
# not. Fix with: git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.h' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror

#!/usr/bin/env bash
# Formats every tracked C++ file (.cpp, .h) in place by the rules in
# .clang-format (clang-format 14, which scripts/deps.sh installs).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r -n 50 clang-format -i

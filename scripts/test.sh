#!/usr/bin/env bash
# Installs what is missing, checks the formatting and the include layers,
# builds (the benchmarks too, so that they keep compiling; they are never run
# here), and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format-check.sh
bash scripts/layer-check.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYARVO_BENCH=ON
cmake --build build --parallel "$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600

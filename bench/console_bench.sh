#!/bin/sh
# Builds and runs the console bench against a build folder's libraries.
# Usage: bench/console_bench.sh [build-folder] [clients] [next-steps] [traffic-files-per-client]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-console}
shift || true
cmake --build "$BUILD" --target yarvo_console_ui yarvo_core_ui --parallel 3 >/dev/null
OUT=$BUILD/console_bench
g++ -std=c++20 -O2 -fPIC -I"$ROOT/src" $(pkg-config --cflags Qt6Widgets) \
    "$ROOT/bench/console_bench.cpp" -o "$OUT" \
    "$BUILD/libyarvo_console_ui.a" "$BUILD/libyarvo_core_ui.a" "$BUILD/libyarvo_console.a" \
    "$BUILD/libyarvo_core.a" "$BUILD/libyarvo_platform_ui.a" "$BUILD/libyarvo_platform.a" \
    $(pkg-config --libs Qt6Widgets) -lcurl -lzip
"$OUT" "$@"

#!/bin/sh
# Builds and runs the extraction bench: extractZip of 1000 and 3000 entries
# (or the numbers given) against "unzip -o -q" + "sync" of the same archive,
# in turn, in a scratch folder that must lie on a real disk (not a tmpfs).
# Usage: bench/zip_bench.sh [build-folder] [scratch-folder] [rounds] [entries ...]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
shift || true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DYARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target zip_bench --parallel 3 >/dev/null
SCRATCH=${1:-$BUILD}
shift || true
"$BUILD/bench/zip_bench" "$SCRATCH" "$@"

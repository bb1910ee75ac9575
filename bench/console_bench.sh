#!/bin/sh
# Builds and runs the console bench: first client shown, "next" (median, p95)
# and the replication list and per-client work, for folders spelled "LOC", "loc"
# and mixed; or, with "replication", replication's cost per client at 300 and
# 9999 client folders (or the numbers given) and a pass over all of them.
# Usage: bench/console_bench.sh [build-folder] [clients] [next-steps] [traffic-files-per-client]
#        bench/console_bench.sh [build-folder] replication [client-folders ...]
set -e
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build-bench}
shift || true
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DYARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target console_bench --parallel 3 >/dev/null
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$BUILD/bench/console_bench" "$@"

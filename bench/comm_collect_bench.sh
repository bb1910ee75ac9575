#!/bin/sh
# Times the collection run against `wget -m` (Debian package wget) on a
# loopback FTP server (pyftpdlib), rounds interleaved, medians printed with
# the FTP commands per collected file. Usage:
#   bench/comm_collect_bench.sh [build folder] [offices] [files per office] [rounds] [older files per office]
# Offices given as two sizes, "100,9999", compare the cost per collected file
# at both.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build-bench}
cmake -S "$src" -B "$build" -G Ninja -DYARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target comm_collect_bench --parallel 3 >/dev/null
exec "$build/bench/comm_collect_bench" "${2:-200}" "${3:-5}" "${4:-3}" "${5:-0}"

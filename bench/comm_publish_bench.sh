#!/bin/sh
# Times the publication of client packages to a loopback FTP server (pyftpdlib)
# against curl -T uploading the same files. Usage:
#   bench/comm_publish_bench.sh [build folder] [number of packages ...]
# (three interleaved rounds each)
# With no number given, 100 and then 1000 packages.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build-bench}
shift || true
[ $# -gt 0 ] || set -- 100 1000
cmake -S "$src" -B "$build" -G Ninja -DYARVO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target comm_publish_bench --parallel 3 >/dev/null
for count in "$@"; do
  "$build/bench/comm_publish_bench" "$count"
done

#!/bin/sh
# Times the publication of client packages to a loopback FTP server (pyftpdlib)
# against curl -T uploading the same files. Usage:
#   bench/comm_publish_bench.sh [build folder] [number of packages]
# The build folder must hold the built logic libraries (cmake --build <folder>
# --target yarvo_comm).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${1:-$src/build}
count=${2:-100}
out=$build/comm_publish_bench
g++ -std=c++20 -O2 -fPIC -o "$out" "$here/comm_publish_bench.cpp" \
    -I"$src/src" -I"$src/tests" \
    $(pkg-config --cflags Qt6Core) \
    "$build/libyarvo_comm.a" "$build/libyarvo_console.a" "$build/libyarvo_core.a" "$build/libyarvo_platform.a" \
    $(pkg-config --libs Qt6Core libcurl libzip)
exec "$out" "$count"

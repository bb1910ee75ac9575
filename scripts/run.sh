#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on a working
# folder it creates (default: ~/yarvo-data; another as the first argument).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target yarvo
DATA="${1:-$HOME/yarvo-data}"
mkdir -p "$DATA"
DATA="$(cd "$DATA" && pwd)"
PROG="$(pwd)/build"
# config.ini holds the installation's passwords: owner read/write only.
if [ ! -f "$PROG/config.ini" ]; then
  (umask 077 && printf '[Directorio]\r\nDirbase=%s/\r\n' "$DATA" > "$PROG/config.ini")
fi
chmod 600 "$PROG/config.ini"
exec "$PROG/yarvo"

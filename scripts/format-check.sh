#!/usr/bin/env bash
# Fails when a tracked C++ file (.cpp, .h) is not formatted by the rules in
# .clang-format, naming each such file; scripts/format.sh formats them.
set -euo pipefail
cd "$(dirname "$0")/.."
clang-format --dump-config > /dev/null  # fails on a missing clang-format or a bad .clang-format
# Batches in parallel; each batch prints only the names of its files that
# would change, in one short write, so the batches' lines never mix.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 -r -n 40 -P "$(nproc)" sh -c \
    'clang-format --dry-run --Werror --ferror-limit=1 "$@" 2>&1 |
     sed -n "s/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p"' check |
  sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run scripts/format.sh):" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  exit 1
fi

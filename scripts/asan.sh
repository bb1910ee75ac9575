#!/usr/bin/env bash
# Installs what is missing, builds every target with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan, and runs every test there. Fails
# on a failing test and on any sanitizer report, including one from a forked
# child whose exit a test expects to be abnormal.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
JOBS="${JOBS:-$(nproc)}"  # parallel build and test jobs
bash scripts/deps.sh

# Reports go to files, one per process, so none is lost inside a child.
LOGS="$ROOT/build-asan/sanitizer-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"
export ASAN_OPTIONS="log_path=$LOGS/asan:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:abort_on_error=0"
# Qt, fontconfig and the graphics libraries keep their caches until exit by
# design; the file names only those libraries, never the project's code.
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$LOGS/ubsan:print_stacktrace=1:halt_on_error=1"

# The test programs run once at build time to list their tests, so the
# options above hold for the build too.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYARVO_SANITIZE=address,undefined
cmake --build build-asan --parallel "$JOBS"

status=0
(cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$JOBS" --timeout 900) || status=1

if compgen -G "$LOGS/*" > /dev/null; then
  echo "Sanitizer reports:" >&2
  for f in "$LOGS"/*; do
    echo "==== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit $status

#!/usr/bin/env bash
# Runs the serial link's test suite again and again while every core is busy,
# to show that its tests wait on events, not on the machine's speed.
# Run by hand (stress-ng is not a build or CI dependency):
#   scripts/stress_serial.sh [build folder] [runs] [cpu workers]
# Defaults: build, 20 runs, 16 workers. Exits non-zero when any run failed.
set -u

build=${1:-build}
runs=${2:-20}
workers=${3:-16}

if ! command -v stress-ng >/dev/null; then
    echo "stress-ng is needed (apt-get install stress-ng)" >&2
    exit 2
fi
exe="$build/tests/serial_tests"
if [ ! -x "$exe" ]; then
    echo "$exe not found: build the serial_tests target first" >&2
    exit 2
fi

# The suite's own test names, so ctest runs exactly the serial suite.
suites=$(QT_QPA_PLATFORM=offscreen "$exe" --gtest_list_tests | sed -n 's/^\([A-Za-z0-9_]*\)\.$/\1/p' | paste -sd'|')
if [ -z "$suites" ]; then
    echo "no tests listed by $exe" >&2
    exit 2
fi

stress-ng --cpu "$workers" --timeout 0 --quiet &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null; wait "$stress_pid" 2>/dev/null' EXIT
trap 'exit 130' INT TERM
sleep 2  # let the load build up before the first run

log=$(mktemp -t stress_serial.XXXXXX)
passed=0
failed=0
for ((i = 1; i <= runs; i++)); do
    start=$(date +%s)
    if ctest --test-dir "$build" -R "^($suites)\\." --output-on-failure >"$log" 2>&1; then
        passed=$((passed + 1))
        result=passed
    else
        failed=$((failed + 1))
        result=FAILED
        grep -E 'Failed|\*\*\*' "$log" | sed 's/^/    /'
    fi
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "run $i/$runs: $result in $(($(date +%s) - start)) s, load $load"
done
rm -f "$log"
echo "serial suite under stress-ng --cpu $workers: $passed of $runs runs passed"
[ "$failed" -eq 0 ]

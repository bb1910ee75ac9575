#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (ASan and UBSan) in a
# build folder of their own and runs each for a short time, starting from its
# seed corpus in fuzz/corpus/<name>. Never part of the tests or CI.
#
#   scripts/fuzz.sh [seconds per harness, default 30] [harness names, default all]
#
# FUZZ_BUILD: build folder (default build-fuzz), FUZZ_JOBS: build parallelism
# (default 4). What a run finds is kept in <build>/corpus/<name>; a crashing
# input lands in <build>/artifacts/<name>/ and the script ends with status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-30}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-$root/build-fuzz}
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in "$root"/fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); names+=("${n#fuzz_}"); done
fi

command -v clang++ >/dev/null || { echo "clang++ is missing: apt-get install clang libclang-rt-14-dev" >&2; exit 2; }
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DYARVO_FUZZ=ON >/dev/null
targets=()
for n in "${names[@]}"; do targets+=("fuzz_$n"); done
cmake --build "$build" --parallel "${FUZZ_JOBS:-4}" --target "${targets[@]}"

# The harnesses write their inputs as files: in memory where the machine has room.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for n in "${names[@]}"; do
  corpus="$build/corpus/$n"
  artifacts="$build/artifacts/$n/"
  mkdir -p "$corpus" "$artifacts"
  echo "== $n: ${secs}s"
  if "$build/fuzz/fuzz_$n" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" "$root/fuzz/corpus/$n" \
      >"$build/fuzz-$n.log" 2>&1; then
    grep -E "^stat::number_of_executed_runs|^#[0-9]+.*DONE" "$build/fuzz-$n.log" | tail -2 || true
  else
    failed+=("$n")
    echo "   FAILED: see $build/fuzz-$n.log and $artifacts"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "Harnesses that failed: ${failed[*]}"
  exit 1
fi
echo "All ${#names[@]} harnesses ran ${secs}s without a finding."

#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each for a bounded time, seeded with
# fuzz/corpus/<target>/. The targets run side by side; the committed corpus
# is copied, not changed. A crash, a hang (over 10 s for one input) or a
# leak fails the script; its input is kept under <build>/artifacts/<target>/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target ...]
#   BUILD_DIR (default build-fuzz) is the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table seq locs run vcf history outputs lktable steps)
build=${BUILD_DIR:-build-fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

CXX=${FUZZ_CXX:-clang++} cmake -S fuzz -B "$build" > /dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
  rm -rf "$build/corpus/$t" "$build/artifacts/$t"
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  cp fuzz/corpus/"$t"/* "$build/corpus/$t/"
  # Whole runs take up to 8 KB (three files); the readers up to 4 KB.
  max_len=4096
  [ "$t" = run ] && max_len=8192
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=$max_len \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    "$build/corpus/$t" > "$build/fuzz_$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz_$t.log" | tail -n 1)
  found=$(ls "$build/artifacts/$t" | wc -l)
  echo "fuzz_$t: ${runs:-?} executions in ${seconds} s, corpus $(ls "$build/corpus/$t" | wc -l) inputs, $found findings (exit $status)"
  if [ "$status" != 0 ] || [ "$found" != 0 ]; then
    failed=1
    grep -E "ERROR|runtime error|SUMMARY|Test unit written" "$build/fuzz_$t.log" | head -n 20 || true
  fi
done
exit $failed

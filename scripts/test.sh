#!/usr/bin/env bash
# Builds the project and runs the whole test suite twice: in an optimised
# Release build and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Usage: scripts/test.sh [release|sanitize|all]
# QZ_JOBS: build and test jobs (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-all}
bash scripts/install-deps.sh test
jobs=${QZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DQUENZAR_TESTS=ON "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  if [ ! -x "$dir/tests/quenzar_tests" ]; then
    echo "test.sh: the test suite was not built (is libgtest-dev installed?)" >&2
    exit 1
  fi
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

if [ "$mode" = release ] || [ "$mode" = all ]; then
  echo "== Release build"
  run_suite build -DCMAKE_BUILD_TYPE=Release
fi
if [ "$mode" = sanitize ] || [ "$mode" = all ]; then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
  # A sanitizer report exits with 86, never with the program's own 1.
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:exitcode=86
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=86
  run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENZAR_SANITIZE=ON
fi

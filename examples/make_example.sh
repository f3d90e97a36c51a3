#!/usr/bin/env bash
# Regenerates the bundled example with the project's own tools and runs
# Quenzar on it:
#   lk_n12_t0.002.txt          lookup table, quenzar-table --simulate
#   lk_n12_t0.002.report.txt   its Monte Carlo report
#   sites.txt locs.txt truth.txt  data set and its hotspots, quenzar-sim
# Usage: examples/make_example.sh [--keep-table]
#   --keep-table  reuse the committed table (making it takes about 2 minutes
#                 on 15 cores, 15 on 2)
# BUILD_DIR (default build) is the CMake build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
keep_table=0
[ "${1:-}" = --keep-table ] && keep_table=1

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target quenzar-sim quenzar-table Quenzar

if [ "$keep_table" = 0 ]; then
  "$build"/tools/quenzar-table --simulate -n 12 --theta 0.002 --genealogies 100000 --seed 1 \
    -o examples/lk_n12_t0.002.txt --report examples/lk_n12_t0.002.report.txt
fi
"$build"/tools/quenzar-sim -n 12 --length 100 --theta 2 --rho 0.2 \
  --hotspot 24,26,150 --hotspot 49,51,150 --hotspot 74,76,150 --seed 8 -o examples

"$build"/Quenzar examples/lk_n12_t0.002.txt examples/locs.txt examples/sites.txt "$build"/example_results.txt > "$build"/example_log.txt
echo "truth (start, end, rate per kb):"
cat examples/truth.txt
echo "Quenzar results ($build/example_results.txt):"
cat "$build"/example_results.txt
echo

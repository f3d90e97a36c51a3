#!/usr/bin/env bash
# Builds Quenzar (Release) and runs it on the bundled example: a lookup table
# for 12 haplotypes and a simulated data set with three hotspots, all made by
# the project's own tools (see examples/README.md). Prints the results file
# next to the true hotspots.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target Quenzar > /dev/null
mkdir -p results
build/Quenzar examples/lk_n12_t0.002.txt examples/locs.txt examples/sites.txt \
  results/example.txt
echo
echo "== results/example.txt (region line, then one line per accepted hotspot)"
cat results/example.txt
echo
echo "== examples/truth.txt (start, end, rate per kb of the simulated hotspots)"
cat examples/truth.txt

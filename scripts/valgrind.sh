#!/usr/bin/env bash
# Runs the test suite and one whole run of Quenzar under valgrind memcheck:
# any memory error or any definitely or indirectly lost block fails.
# Builds a plain RelWithDebInfo build in its own folder (BUILD_DIR, default
# build-valgrind). The tests that run the programs as child processes check
# the children natively; the whole run below is the one that memcheck sees.
# Usage: scripts/valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-valgrind}
jobs=$(nproc 2>/dev/null || echo 2)
vg=(valgrind --error-exitcode=1 --leak-check=full
    --errors-for-leak-kinds=definite,indirect --track-origins=yes -q)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build" -j "$jobs" --target quenzar_tests Quenzar quenzar-sim quenzar-scan

echo "== test suite under memcheck"
(cd "$build/tests" && "${vg[@]}" ./quenzar_tests --gtest_brief=1)

echo "== whole run under memcheck"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A small simulated data set of 12 haplotypes (about 100 SNPs) with one
# hotspot, analysed with the bundled table for 12 haplotypes.
"$build"/tools/quenzar-sim -n 12 --length 20 --theta 2 --rho 0.5 \
  --hotspot 9,11,100 --seed 3 -o "$work" > /dev/null
"${vg[@]}" "$build"/Quenzar examples/lk_n12_t0.002.txt "$work"/locs.txt \
  "$work"/sites.txt "$work"/res.txt > "$work"/log.txt
tail -n 1 "$work"/log.txt

echo "== a chromosome scan under memcheck (VCF reading, windows in threads, calibration, genetic map)"
"$build"/tools/quenzar-sim -n 12 --length 40 --theta 2 --rho 0.5 --hotspot 19,21,100 \
  --genotypes --missing 0.02 --seed 4 -o "$work/v" --vcf "$work/v.vcf.gz" > /dev/null
"${vg[@]}" "$build"/quenzar-scan --vcf "$work/v.vcf.gz" --table examples/lk_n12_t0.002.txt \
  --out "$work/scan" --window-snps 150 --overlap-snps 20 --threads 2 --calibrate 3 -T 10 --quiet \
  --genetic-map
tail -n +2 "$work/scan.windows.tsv" | wc -l | sed 's/^/windows: /'
echo "valgrind: no errors, no leaks"

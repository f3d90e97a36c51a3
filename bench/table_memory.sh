#!/usr/bin/env bash
# Peak memory of the programs that hold whole lookup tables: a table for N
# haplotypes (200 by default: 176,750 rows of 100 rates, 140 MB of text) made
# up of deterministic values in the published layout, then
#   quenzar-table --from TABLE -n N       (read, copy, write)
#   quenzar-table --from TABLE -n N-10    (read, ten derivation steps, write)
#   quenzar-scan on 10 simulated haplotypes with TABLE (the table as Quenzar
#   reads it, and the one derived from it down to 10 haplotypes)
# each with its wall time and peak resident memory (GNU time, Debian's
# `time`; MB are 2^20 bytes). One table of N haplotypes at 100 rates takes
# rows x 100 x 8 bytes (135 MB at 200).
# Usage: bench/table_memory.sh [N]   (about two minutes on 4 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-200}
threads=${THREADS:-4}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "$threads" --target quenzar-table quenzar-scan quenzar-sim > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$n" "$work/lk.txt" <<'PY'
import sys
n, out, rates = int(sys.argv[1]), sys.argv[2], 100
rows = []
for a in range(1, n // 2 + 1):
    for b in range(1, a + 1):
        for c01 in range(b + 1):
            c11 = b - c01
            rows.append((n - a - b + c11, a - c11, c01, c11))
with open(out, "w") as f:
    f.write("%d %d\n1  0.001000 \n%d 101.000000\n\n\n" % (n, len(rows), rates))
    f.write("Type    00  01  10  11 Rho "
            + "".join(("%6.1f" if k == 0 else "%8.1f") % (101.0 * k / (rates - 1)) for k in range(rates)) + " \n\n")
    for i, c in enumerate(rows):
        base = -(8.0 + 0.37 * (c[1] + c[2]) + 0.11 * c[3] + 0.013 * (i % 97))
        f.write("%4d #%4d%4d%4d%4d  : " % ((i + 1,) + c)
                + "".join("%8.2f" % (base - 0.02 * k * (1 + i % 5)) for k in range(rates)) + " \n")
PY
build-bench/tools/quenzar-sim -n 10 --length 200 --theta 1 --rho 0.5 --hotspot 100,102,40 --seed 1 \
  -o "$work/sim" --vcf "$work/sim.vcf.gz" > /dev/null
measure() {
  local what=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null
  awk -v what="$what" '{ printf "%-52s %7.1f s %8.1f MB\n", what, $1, $2 / 1024 }' "$work/time"
}
echo "== peak memory with a table for $n haplotypes ($(wc -l < "$work/lk.txt") lines)"
measure "quenzar-table --from -n $n" build-bench/tools/quenzar-table --from "$work/lk.txt" -n "$n" -o "$work/same.txt"
measure "quenzar-table --from -n $((n - 10))" build-bench/tools/quenzar-table --from "$work/lk.txt" -n $((n - 10)) \
  -o "$work/less.txt"
measure "quenzar-scan, 10 haplotypes (table derived to 10)" build-bench/quenzar-scan --vcf "$work/sim.vcf.gz" \
  --table "$work/lk.txt" --out "$work/scan" --quiet --threads "$threads"

#!/usr/bin/env bash
# The background rate a scan maps, against the truth: simulated regions of
# 20, 50 and 100 haplotypes (quenzar-sim's simulator and scrm; a flat map of
# 0.5 per kb and one with a 2-kb hotspot of 10 to 40 per kb every 50 kb)
# analysed as a scan analyses a window, with the search's own background
# (--background search, Quenzar's) and with the refit outside the accepted
# hotspots (--background refit, the scan's default). Prints fitted / true
# background, the share at the smallest trial rate and the map length over
# the truth; then flat maps of 0.1 and 2 per kb, windows of the scan's size
# (1 Mb of 50 haplotypes, about 4,500 SNPs), and the scan's background on the
# bundled example, the real LPL haplotypes and the real chr22 VCF under both
# rules; 12 haplotypes as the bundled example. Needs the shared data (../shared/data, or DATA=DIR).
# Usage: bench/map_bias.sh [seed] [regions]   (about 10 minutes on 15 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-303}
regions=${2:-40}
data=${DATA:-../shared/data}
threads=${THREADS:-$(nproc)}
[ -f "$data/tables/lk_n100_t0.001.txt" ] || { echo "map_bias: no shared data at $data (set DATA)" >&2; exit 1; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "$threads" --target quenzar-bench-map quenzar-scan > /dev/null
bench() { build-bench/scan/quenzar-bench-map --data "$data" --threads "$threads" --seed "$seed" "$@"; }
echo "== 300-kb regions, background 0.5 per kb"
bench --regions "$regions"
echo "== flat maps of 0.1 and 2 per kb"
bench --regions "$regions" --maps flat --sims qz --rho 0.1
bench --regions "$regions" --maps flat --sims qz --rho 2
echo "== windows of the scan's size: 1 Mb, 50 haplotypes"
bench --regions $((regions / 2)) --sizes 50 --length 1000
echo "== 12 haplotypes, 100 kb at 0.2 per kb (the bundled example's setting)"
bench --regions "$regions" --sizes 12 --maps flat --sims qz --rho 0.2 --length 100
echo "== real and bundled data: the scan's background (per kb) under each rule"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for rule in search refit; do
  build-bench/quenzar-scan --sites examples/sites.txt --locs examples/locs.txt \
    --table examples/lk_n12_t0.002.txt --out "$work/ex" --background "$rule" --quiet
  build-bench/quenzar-scan --sites "$data/sets/lpl_n48/sites.txt" --locs "$data/sets/lpl_n48/locs.txt" \
    --table "$data/tables/lk_n48_t0.001.txt" --out "$work/lpl" --background "$rule" --quiet
  build-bench/quenzar-scan --vcf "$data/real/chr22.vcf.gz" --table "$data/tables/lk_n20_t0.001.txt" \
    --out "$work/c22" --background "$rule" --quiet --threads "$threads"
  bg() {
    awk -F'\t' 'NR == 1 { for (i = 1; i <= NF; ++i) col[$i] = i; next }
      { b = $col["background"]; f = $col["background_flag"]
        printf "%s%s%s", sep, b, (f == "." ? "" : " (" f ")"); sep = ", " }' "$1"
  }
  echo "$rule: example (truth 0.2, 12 haplotypes) $(bg "$work/ex.windows.tsv"); LPL (48) $(bg "$work/lpl.windows.tsv"); chr22 (10) $(bg "$work/c22.windows.tsv")"
done

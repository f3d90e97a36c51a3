#!/usr/bin/env bash
# The background rate a scan maps, against the truth: simulated regions of
# 20, 50 and 100 haplotypes (quenzar-sim's simulator and scrm; a flat map of
# 0.5 per kb and one with a 2-kb hotspot of 10 to 40 per kb every 50 kb)
# analysed as a scan analyses a window, with the search's own background
# (--background search, Quenzar's) and with the refit outside the accepted
# hotspots (--background refit, the scan's default). Prints fitted / true
# background, the share at the smallest trial rate and the map length over
# the truth; then flat maps of 0.1 and 2 per kb, windows of the scan's size
# (1 Mb of 50 haplotypes, about 2,900 SNPs), the genetic map of a scanned
# 5-Mb chromosome of 50 haplotypes (flat, and a hotspot every 100 kb) against
# the truth, in all and per Mb, and the scan's background on the
# bundled example, the real LPL haplotypes and the real chr22 VCF under both
# rules; 12 haplotypes as the bundled example; and the regions again for a
# population through a tenfold bottleneck. Needs the shared data (../shared/data, or DATA=DIR).
# Usage: bench/map_bias.sh [seed] [regions]   (about 10 minutes on 15 cores)
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-303}
regions=${2:-40}
data=${DATA:-../shared/data}
threads=${THREADS:-$(nproc)}
[ -f "$data/tables/lk_n100_t0.001.txt" ] || { echo "map_bias: no shared data at $data (set DATA)" >&2; exit 1; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "$threads" --target quenzar-bench-map quenzar-scan quenzar-sim quenzar-table > /dev/null
bench() { build-bench/scan/quenzar-bench-map --data "$data" --threads "$threads" --seed "$seed" "$@"; }
echo "== 300-kb regions, background 0.5 per kb"
bench --regions "$regions"
echo "== flat maps of 0.1 and 2 per kb"
bench --regions "$regions" --maps flat --sims qz --rho 0.1
bench --regions "$regions" --maps flat --sims qz --rho 2
echo "== a population through a tenfold bottleneck (sizes 0:1,0.02:0.1,0.06:1; constant-size tables)"
bench --regions "$regions" --history 0:1,0.02:0.1,0.06:1
echo "== the same population analysed with a 50-haplotype table computed under its history"
tabledir=$(mktemp -d)
build-bench/tools/quenzar-table --compute -n 50 --theta 0.001 --sizes 0:1,0.02:0.1,0.06:1 \
  -o "$tabledir/lk_n50_bottleneck.txt" --threads "$threads"
bench --regions "$regions" --sizes 20,50 --history 0:1,0.02:0.1,0.06:1 --table "$tabledir/lk_n50_bottleneck.txt"
rm -rf "$tabledir"
echo "== windows of the scan's size: 1 Mb, 50 haplotypes"
bench --regions $((regions / 2)) --sizes 50 --length 1000
echo "== a scanned chromosome: the genetic map of quenzar-scan --genetic-map against the truth"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 5 Mb of 50 haplotypes, a 2-kb hotspot of 10 to 80 per kb every 100 kb over 0.5 per kb.
python3 - "$work/hot.txt" "$seed" <<'PY'
import random, sys
random.seed(int(sys.argv[2]))
with open(sys.argv[1], "w") as f:
    for k in range(50):
        s = k * 100 + 50
        f.write("%d %d %d\n" % (s, s + 2, random.choice([10, 20, 40, 80])))
PY
: > "$work/empty.txt"
for kind in flat hot; do
  map=$work/empty.txt
  [ "$kind" = hot ] && map=$work/hot.txt
  build-bench/tools/quenzar-sim -n 50 --length 5000 --theta 1 --rho 0.5 --map "$map" --seed "$seed" \
    -o "$work/$kind" --vcf "$work/$kind.vcf.gz" --chrom 1 > /dev/null
  for rule in search refit; do
    build-bench/quenzar-scan --vcf "$work/$kind.vcf.gz" --table "$data/tables/lk_n50_t0.001.txt" \
      --out "$work/$kind.$rule" --background "$rule" --genetic-map --map-format shapeit --quiet \
      --threads "$threads"
    # The map's cM over each 1-Mb stretch (between the map SNPs nearest its
    # ends) and over the whole map, against the truth at Ne 10,000.
    python3 - "$work/$kind.$rule.map.tsv" "$map" "$kind $rule" <<'PY'
import bisect, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])][1:]
pos = [int(r[1]) for r in rows]
cm = [float(r[4]) for r in rows]
hot = [tuple(map(float, l.split())) for l in open(sys.argv[2]) if l.strip()]
def truth(a, b):  # cM between bp a and b at Ne 10,000, 0.5 per kb outside hotspots
    g = (b - a) / 1000.0 * 0.5
    for s, e, r in hot:
        lo, hi = max(a, s * 1000), min(b, e * 1000)
        if hi > lo: g += (hi - lo) / 1000.0 * (r - 0.5)
    return g / 40000 * 100
ratios = []
for mb in range(5):
    i = bisect.bisect_left(pos, mb * 1000000)
    j = bisect.bisect_right(pos, (mb + 1) * 1000000) - 1
    ratios.append((cm[j] - cm[i]) / truth(pos[i], pos[j]))
print("%-12s map length %.3f cM, truth %.3f: %.3f; per Mb %s" % (sys.argv[3], cm[-1] - cm[0],
      truth(pos[0], pos[-1]), (cm[-1] - cm[0]) / truth(pos[0], pos[-1]),
      " ".join("%.2f" % r for r in ratios)))
PY
  done
done
echo "== 12 haplotypes, 100 kb at 0.2 per kb (the bundled example's setting)"
bench --regions "$regions" --sizes 12 --maps flat --sims qz --rho 0.2 --length 100
echo "== real and bundled data: the scan's background (per kb) under each rule"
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

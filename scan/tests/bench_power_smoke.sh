#!/usr/bin/env bash
# The power benchmark on one small region: every header line and column is
# there, each data row has every column, and the cells have their forms.
# usage: bench_power_smoke.sh QUENZAR_BENCH_POWER TABLE
set -euo pipefail
bench=$1
table=$2
out=$("$bench" --sims project --haps 12 --table "$table" --length 60 --regions 1 --null-regions 1 \
  --nulls 19 --settings quenzar,W5 --threads 2 --seed 3)
fail() { echo "bench_power_smoke: $*"; echo "$out"; exit 1; }
for term in "found: a true hotspot is found when a call overlaps its span" \
            "isolated: no other hotspot within 20 kb" \
            "next to a stronger one: one of at least twice the rate within 10 kb" \
            "false call: a call overlapping no true hotspot" \
            "flat_with_call: share of the flat regions with a call" \
            "boundary_kb: boundary error of found hotspots" \
            "seconds: wall time"; do
  grep -qF "# $term" <<<"$out" || fail "no header line '# $term'"
done
columns="settings sim haplotypes mode missing hot_regions flat_regions 10_all 10_iso 10_near 20_all 20_iso 20_near 40_all 40_iso 40_near 80_all 80_iso 80_near fc_hot_per_Mb fc_flat_per_Mb flat_with_call boundary_kb seconds sim_seconds"
header=$(grep -v '^#' <<<"$out" | head -n 1)
[ "$header" = "$(tr ' ' '\t' <<<"$columns")" ] || fail "column line differs"
rows=$(grep -v '^#' <<<"$out" | tail -n +2)
[ "$(wc -l <<<"$rows")" -eq 2 ] || fail "expected a row for each of the two settings"
awk -F'\t' '
  NF != 25 { print "row with " NF " columns"; bad = 1; next }
  $6 != 1 || $7 != 1 { print "regions counted: " $6 ", " $7; bad = 1 }
  {
    hot = 0
    for (i = 8; i <= 19; ++i) {
      if ($i !~ /^(- \(0\/0\)|[01]\.[0-9][0-9]±0\.[0-9][0-9] \([0-9]+\/[0-9]+\))$/) { print "cell " i ": " $i; bad = 1 }
      if (i % 3 == 2) { split($i, a, /[(\/)]/); hot += a[3] }
    }
    if (hot < 1) { print "no true hotspot counted"; bad = 1 }
    for (i = 20; i <= 21; ++i)
      if ($i !~ /^[0-9.]+±[0-9.]+ \([0-9]+\/[0-9.]+ Mb\)$/) { print "cell " i ": " $i; bad = 1 }
    if ($22 !~ /^[01]\.[0-9][0-9]±0\.[0-9][0-9] \([01]\/1\)$/) { print "flat_with_call: " $22; bad = 1 }
    if ($23 !~ /^(- \(0\)|[0-9.]+ \([0-9]+\))$/) { print "boundary_kb: " $23; bad = 1 }
  }
  END { exit bad }' <<<"$rows" || fail "malformed row"
echo "bench_power_smoke: ok"

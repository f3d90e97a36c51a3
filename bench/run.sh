#!/usr/bin/env bash
# Benchmark: the fast program against the straightforward reference on the
# shared reference data sets, side by side, with a check that their outputs
# are identical, and the growth of the fast program's cost with the region.
# Usage: bench/run.sh [path to the shared data folder]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
if [ ! -d "$data/sets" ]; then
  echo "bench: no reference data at $data" >&2
  exit 1
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target Quenzar quenzar-reference > /dev/null
fast=build-bench/Quenzar
ref=build-bench/quenzar-reference
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "machine: $(nproc) cores, $(uname -m)"

# run NAME PROGRAM TABLE LOCS SITES [OPTIONS...]: one run with its wall time,
# peak memory and the time of the pair-curve stage (from "Calculating
# likelihood..." to its "OK!", timed as the lines arrive).
run() {
  local name=$1 prog=$2 table=$3 locs=$4 sites=$5
  shift 5
  local out=$work/$name
  /usr/bin/time -f "%e %M" -o "$out.time" "$prog" "$table" "$locs" "$sites" "$out.res" "$@" \
    2> "$out.err" | while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done > "$out.tout"
  cut -d' ' -f2- "$out.tout" > "$out.out"
  awk '/Calculating likelihood/ {s=$1} s && / OK!$/ && !e {e=$1} END {printf "%.2f", e-s}' "$out.tout" > "$out.pair"
}

secs() { cut -d' ' -f1 "$work/$1.time"; }
mem() { awk '{printf "%.1f", $2/1024}' "$work/$1.time"; }

compare() {
  local set=$1 table=$2
  shift 2
  local dir=$data/sets/$set
  run "$set.ref" "$ref" "$data/tables/$table" "$dir/locs.txt" "$dir/sites.txt" "$@"
  run "$set.fast" "$fast" "$data/tables/$table" "$dir/locs.txt" "$dir/sites.txt" "$@"
  local same=identical
  cmp -s "$work/$set.ref.out" "$work/$set.fast.out" || same=DIFFERENT
  cmp -s "$work/$set.ref.err" "$work/$set.fast.err" || same=DIFFERENT
  cmp -s "$work/$set.ref.res" "$work/$set.fast.res" || same=DIFFERENT
  printf '%-18s reference %8.2f s %8.1f MB | fast %6.2f s %7.1f MB | %7.1fx faster, %6.1fx less memory | pair curves %6.2f s vs %5.2f s (%.1fx) | outputs %s\n' \
    "$set" "$(secs "$set.ref")" "$(mem "$set.ref")" "$(secs "$set.fast")" "$(mem "$set.fast")" \
    "$(awk -v a="$(secs "$set.ref")" -v b="$(secs "$set.fast")" 'BEGIN{print a/(b>0?b:0.01)}')" \
    "$(awk -v a="$(mem "$set.ref")" -v b="$(mem "$set.fast")" 'BEGIN{print a/b}')" \
    "$(cat "$work/$set.ref.pair")" "$(cat "$work/$set.fast.pair")" \
    "$(awk -v a="$(cat "$work/$set.ref.pair")" -v b="$(cat "$work/$set.fast.pair")" 'BEGIN{print a/(b>0?b:0.01)}')" \
    "$same"
  [ "$same" = identical ]
}

echo "== fast against reference"
compare eighthot_n50 lk_n50_t0.001.txt
compare eighthot_geno25 lk_n50_t0.001.txt
compare scale_n50_500kb lk_n50_t0.001.txt

# A prefix of the 500-kb set: its first fraction of the SNPs, or the set
# twice over (the second copy shifted past the first) for 200%.
subset() {
  local pct=$1 dir=$data/sets/scale_n50_500kb out=$work/sub$1
  mkdir -p "$out"
  awk -v pct="$pct" 'NR==1 {n=$1; k=int(n*pct/100); if (pct>100) k=2*n; print k, $2*pct/100, $3; next}
       {pos[NR-1]=$1} END {m=(pct>100)?n:k; for (i=1;i<=m;i++) printf "%.3f\n", pos[i];
       if (pct>100) for (i=1;i<=n;i++) printf "%.3f\n", pos[i]+pos[n]+0.5}' "$dir/locs.txt" > "$out/locs.txt"
  awk -v pct="$pct" 'NR==1 {n=$2; k=(pct>100)?2*n:int(n*pct/100); print $1, k, $3; next}
       /^>/ {if (name!="") emit(); name=$0; seq=""; next} {seq=seq $0}
       function emit() {print name; s=(pct>100)?seq seq:substr(seq,1,k); print s}
       END {emit()}' "$dir/sites.txt" > "$out/sites.txt"
}

echo "== growth of the fast program with the region (scale_n50_500kb)"
prev=""
for pct in 25 50 100 200; do
  subset "$pct"
  run "sub$pct" "$fast" "$data/tables/lk_n50_t0.001.txt" "$work/sub$pct/locs.txt" "$work/sub$pct/sites.txt"
  snps=$(head -1 "$work/sub$pct/locs.txt" | cut -d' ' -f1)
  t=$(secs "sub$pct")
  growth=""
  [ -n "$prev" ] && growth=$(awk -v a="$t" -v b="$prev" 'BEGIN{printf "(x%.2f for twice the region)", a/(b>0?b:0.01)}')
  printf '%4d%% of the region: %5d SNPs, %6.2f s, %6.1f MB %s\n' "$pct" "$snps" "$t" "$(mem "sub$pct")" "$growth"
  prev=$t
done

#!/usr/bin/env bash
# Benchmark and validation of quenzar-table --compute. Builds the Release
# programs into build-bench/, then prints
#  1. time and peak memory of --compute at the published grid (100 rates up
#     to 101.0, theta 0.001) on all cores, each beside the figure of the
#     earlier implementation and the target: constant size for 20, 50, 100
#     and 200 haplotypes, and 20, 50 and 100 haplotypes under a bottleneck
#     and under a ten-epoch growth;
#  2. the values against the earlier implementation (--reference-method) at
#     --decimals 12 wherever it runs in minutes: the largest difference in
#     log over all rows and rates (at most 1e-9, or the script fails);
#  3. quenzar-validate compute: the computed tables against every published
#     one, against --simulate, and the row-sum identities;
#  4. the hotspot calls of Quenzar with each computed table against those
#     with the published table it replaces, on every shared data set.
# Usage: bench/table_compute.sh [shared data folder] [largest n] [largest n of step 2]
# (default ../shared/data, 200 and 50; the whole run takes about a quarter of
# an hour on a quiet machine, most of it the earlier implementation in step 2
# and the 100-haplotype tables under the two histories; 100 as the third
# argument adds the earlier implementation's 4 minutes at constant size).
# Wall times depend on what else the machine runs: beside each the CPU time
# is printed, and the load average before the runs.
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-../shared/data}
maxn=${2:-200}
refmaxn=${3:-50}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "$(nproc)" --target Quenzar quenzar-table quenzar-validate > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
table=build-bench/tools/quenzar-table

bottleneck=0:1,0.05:0.1,0.15:1,0.5:2
# Tenfold exponential growth over 0.1 coalescent units (the present size 10
# times the size at 0.1), as ten epochs of 0.01 at the size their start has
# (10^(-t/0.1)), then constant.
growth=0:1,0.01:0.794328,0.02:0.630957,0.03:0.501187,0.04:0.398107,0.05:0.316228,0.06:0.251189,0.07:0.199526,0.08:0.158489,0.09:0.125893,0.1:0.1

echo "machine: $(nproc) cores, $(uname -m); load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg)"

# timed NAME ARGS...: runs quenzar-table with ARGS, leaves "seconds KB
# cpu-seconds" in $work/NAME.time and the summary line in $work/NAME.out.
timed() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M %U %S" -o "$work/$name.time" "$table" "$@" > "$work/$name.out"
  awk '{ print $1, $2, $3 + $4 }' "$work/$name.time" > "$work/$name.t" && mv "$work/$name.t" "$work/$name.time"
}
# report LABEL NAME BASELINE TARGET_SECONDS [TARGET_MB]
report() {
  local label=$1 name=$2 baseline=$3 tsec=$4 tmb=${5:-}
  local secs kb cpu verdict=""
  read -r secs kb cpu < "$work/$name.time"
  if [ -n "$tsec" ]; then
    verdict=$(awk -v s="$secs" -v k="$kb" -v t="$tsec" -v m="$tmb" 'BEGIN{
      ok = s <= t && (m == "" || k / 1024 <= m)
      printf "target %s s%s: %s", t, (m == "" ? "" : " and " m " MB"), ok ? "met" : "MISSED" }')
  fi
  printf '%-26s %7.1f s (CPU %7.1f s) %7.1f MB peak | earlier: %s | %s\n' "$label" "$secs" "$cpu" \
    "$(awk -v k="$kb" 'BEGIN{print k/1024}')" "$baseline" "${verdict:-no target}"
  echo "    $(sed 's/^quenzar-table: //' "$work/$name.out")"
}

echo "== --compute: time and peak memory at 100 rates up to 101.0, theta 0.001, $(nproc) threads"
echo "(earlier: the earlier implementation's figures on this machine, measured while other work ran beside it)"
mkdir -p "$work/exact"
for n in 20 50 100 200; do
  [ "$n" -le "$maxn" ] || { echo "constant n=$n: skipped (largest n $maxn)"; continue; }
  case $n in
    20) base="0.1 s, 8.1 MB"; tsec="" ;;
    50) base="3.0 s, 79 MB"; tsec="" ;;
    100) base="223 s, 650 MB"; tsec="" ;;
    200) base="about 9 h and 8.2 GB (estimated, not run)"; tsec=3600 ;;
  esac
  timed "c$n" --compute -n "$n" --decimals 6 -o "$work/exact_n$n.txt"
  report "constant size, n=$n" "c$n" "$base" "$tsec" $([ "$n" = 200 ] && echo 8192)
  # The table as a user gets it: 2 decimals, like the published ones.
  if [ "$n" -le 100 ]; then
    cp "$work/exact_n$n.txt" "$work/exact/lk_n$n.txt"
    "$table" --from "$work/exact_n$n.txt" -n "$n" -o "$work/lk_n$n.txt" > /dev/null
  fi
done
for hist in bottleneck growth; do
  sizes=${!hist}
  for n in 20 50 100; do
    [ "$n" -le "$maxn" ] || { echo "$hist n=$n: skipped (largest n $maxn)"; continue; }
    case $hist:$n in
      bottleneck:20) base="8.5 s (4 threads)"; tsec="" ;;
      bottleneck:50) base="190 s, 100 MB"; tsec=60 ;;
      bottleneck:100) base="about 2.6 h (extrapolated from 2 rates)"; tsec=1200 ;;
      growth:20) base="measured in step 2"; tsec="" ;;
      growth:50) base="measured in step 2"; tsec=60 ;;
      growth:100) base="not run"; tsec=1200 ;;
    esac
    timed "$hist$n" --compute -n "$n" --sizes "$sizes" --decimals 12 -o "$work/$hist$n.txt"
    report "$hist, n=$n" "$hist$n" "$base" "$tsec"
  done
done

echo "== values against the earlier implementation (--reference-method), --decimals 12"
# maxdiff A B: the largest |difference| over the numeric fields of two tables.
maxdiff() {
  awk 'NR == FNR { line[FNR] = $0; next }
       { n = split(line[FNR], a); if (n != NF) { print "shape"; exit }
         for (i = 1; i <= NF; i++) { d = a[i] - $i; if (d < 0) d = -d; if (d > m) m = d } }
       END { printf "%.3g\n", m + 0 }' "$1" "$2"
}
worst=0
for entry in constant:20 constant:50 constant:100 bottleneck:20 bottleneck:30 bottleneck:50 growth:20 growth:30 \
  growth:50; do
  hist=${entry%%:*}
  n=${entry##*:}
  [ "$n" -le "$maxn" ] && [ "$n" -le "$refmaxn" ] || continue
  if [ "$hist" = constant ] || [ "$n" = 30 ]; then
    fast=$work/fast12_$hist$n.txt
    args=()
    [ "$hist" = constant ] || args=(--sizes "${!hist}")
    "$table" --compute -n "$n" "${args[@]}" --decimals 12 -o "$fast" > /dev/null
  else
    fast=$work/$hist$n.txt
    args=(--sizes "${!hist}")
  fi
  timed "ref_$hist$n" --compute -n "$n" "${args[@]}" --decimals 12 --reference-method -o "$work/ref_$hist$n.txt"
  read -r secs kb cpu < "$work/ref_$hist$n.time"
  d=$(maxdiff "$fast" "$work/ref_$hist$n.txt")
  printf '%-16s earlier implementation %7.1f s (CPU %8.1f s) %7.1f MB; largest |difference in log| %s\n' \
    "$hist, n=$n" "$secs" "$cpu" "$(awk -v k="$kb" 'BEGIN{print k/1024}')" "$d"
  worst=$(awk -v a="$worst" -v b="$d" 'BEGIN{ if (b == "shape" || b + 0 > a + 0) print b; else print a }')
done
if [ "$worst" = shape ] || awk -v w="$worst" 'BEGIN{ exit !(w > 1e-9) }'; then
  echo "FAILED: the fast implementation differs from the earlier one by $worst in log (allowed 1e-9)"
  exit 1
fi
echo "largest difference over all of these: $worst (allowed 1e-9)"

# The 48-haplotype table, derived exactly from the computed 50 (as the
# published lk_n48 was derived from lk_n50).
if [ -f "$work/exact_n50.txt" ]; then
  "$table" --from "$work/exact_n50.txt" -n 48 --decimals 6 -o "$work/exact/lk_n48.txt" > /dev/null
  "$table" --from "$work/exact_n50.txt" -n 48 -o "$work/lk_n48.txt" > /dev/null
fi

echo "== quenzar-validate compute"
build-bench/tools/quenzar-validate compute --data "$data" --max-n "$((maxn < 100 ? maxn : 100))" --computed "$work/exact"

echo "== hotspot calls: computed table against published table"
if [ ! -d "$data/sets" ]; then
  echo "skipped: no data sets in $data"
  exit 0
fi
# set, haplotypes of its table
for entry in onehot_n20:20 twohot_n20_missing:20 eighthot_n50:50 eighthot_geno25:50 scale_n50_500kb:50 lpl_n48:48; do
  set=${entry%%:*}
  n=${entry##*:}
  dir=$data/sets/$set
  pub=$data/tables/lk_n${n}_t0.001.txt
  comp=$work/lk_n$n.txt
  if [ ! -f "$comp" ] || [ ! -f "$pub" ] || [ ! -d "$dir" ]; then
    echo "$set: skipped"
    continue
  fi
  build-bench/Quenzar "$pub" "$dir/locs.txt" "$dir/sites.txt" "$work/$set.pub.res" > /dev/null 2>&1 || true
  build-bench/Quenzar "$comp" "$dir/locs.txt" "$dir/sites.txt" "$work/$set.comp.res" > /dev/null 2>&1 || true
  # Hotspot lines: every line after the region line, start and end.
  calls() { awk 'NR>1 && NF>=3 {printf "%s-%s ", $2, $3}' "$1"; }
  p=$(calls "$work/$set.pub.res")
  c=$(calls "$work/$set.comp.res")
  same=DIFFERENT
  [ "$p" = "$c" ] && same=same
  echo "$set (table n=$n): hotspot intervals $same"
  echo "  published: ${p:-none}"
  echo "  computed:  ${c:-none}"
  if [ "$same" = DIFFERENT ]; then
    echo "  published results file:"; sed 's/^/    /' "$work/$set.pub.res"
    echo "  computed results file:"; sed 's/^/    /' "$work/$set.comp.res"
  fi
done

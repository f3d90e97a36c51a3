#!/usr/bin/env bash
# Threads inside windows, and the one-thread cost of a region against its
# floor. Under Quenzar's settings and the scan's (below; windows of 3,000 SNPs
# overlapping by 300), the 50- and 100-haplotype tables.
#
# 1. quenzar-scan on 1 and 8 threads (THREADS to change the 8): wall time,
#    speed-up and its share of N, the machine's ceiling for that share (8
#    one-thread runs at once, against one alone), CPU time against one
#    thread's, peak memory, and whether the three outputs are identical
#    (windows.tsv without its seconds column), on
#    - a 5-Mb region of 50 haplotypes (quenzar-sim, seed 1, a 2-kb hotspot
#      every 100 kb at 10 to 80 per kb, background 0.5 per kb, theta 1 per
#      kb, as bench/scan_windows.sh makes it);
#    - a 20-Mb chromosome of 50 haplotypes from scrm (seed 1, flat map:
#      scrm 50 1 -t 20000 -r 10000 20000000 -l 100000);
#    - the 20-Mb chromosome of bench/scan_bench.sh (quenzar-sim, seed 1);
#    - a 1-Mb region of 50 haplotypes analysed as one window (quenzar-sim,
#      seed 1, the first ten hotspots of the 5-Mb map); quenzar-bench-threads
#      then splits its work, and that of the same region as haplotypes and
#      as unphased genotypes with 2% of the calls missing, into CPU time in
#      and outside the pool's loops.
# 2. Quenzar (one thread) on simulated regions, each named by simulator,
#    seed and size: the floor (reading the table and the data, selecting the
#    SNPs and computing every pair curve: the time until the pair-curve
#    stage's "OK!") and the whole run, and their ratio.
# Figures beside their baselines: the scan's as measured before threads
# shared the work inside a window (on sets made the same way) under
# Quenzar's settings, and under the scan's as measured (medians of 5) before
# the background fits' sums were filled on every thread; the floor's
# the instructions of the program before a candidate's fit was reused
# across iterations (on the same sets, -W 7 and -W 20).
# Other work on the machine depresses the speed-ups: the load average is
# printed with every figure.
# Every figure under each analysis settings in SETTINGS ("quenzar scan" by
# default: quenzar-scan --settings quenzar, Quenzar's -W 7 -T 26 -P 10000,
# and the scan's own, -W 20 -T 35 -P 30000, which Quenzar is given for the
# floor), the baselines beside Quenzar's settings (the floor's beside -W 20
# alone as well, the window the scan's settings hold).
# Usage: bench/threads_bench.sh [scan|floor]   (both by default; about 20 minutes)
# REPEAT=K: the scan part runs each set K times on one thread and on many, in
# turn, and prints the median times (this machine's speed on one thread can
# change twofold from one run to the next).
# CALLGRIND=1: the floor part also counts instructions (valgrind's callgrind:
# the same counts under any load; a few minutes more). JOBS: build jobs (6).
set -euo pipefail
cd "$(dirname "$0")/.."
part=${1:-all}
data=${DATA:-../shared/data}
t50=$data/tables/lk_n50_t0.001.txt
t100=$data/tables/lk_n100_t0.001.txt
for t in "$t50" "$t100"; do
  [ -f "$t" ] || { echo "threads_bench: no table at $t (set DATA)" >&2; exit 1; }
done
threads=${THREADS:-8}
repeat=${REPEAT:-1}
settings=${SETTINGS:-quenzar scan}
# quenzar-scan's options of a settings, and Quenzar's (the same analysis).
scan_args() { echo "--settings $1"; }
quenzar_args() { if [ "$1" = scan ]; then echo "-W 20 -T 35 -P 30000"; fi; }
window_of() { if [ "$1" = scan ]; then echo 20; else echo 7; fi; }
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
cmake --build build-bench -j "${JOBS:-6}" --target Quenzar quenzar-scan quenzar-sim quenzar-bench-threads > /dev/null
work=${WORK:-build-bench/threads-bench}
mkdir -p "$work"
sim=build-bench/tools/quenzar-sim
load() { cut -d' ' -f1-3 /proc/loadavg; }
echo "machine: $(nproc) cores; load average at start: $(load)"

hotmap() {  # FILE COUNT SEED: a 2-kb hotspot every 100 kb
  python3 - "$1" "$2" "$3" <<'PY'
import random, sys
random.seed(int(sys.argv[3]))
with open(sys.argv[1], "w") as f:
    for k in range(int(sys.argv[2])):
        s = k * 100 + 50
        f.write("%d %d %d\n" % (s, s + 2, random.choice([10, 20, 40, 80])))
PY
}

if [ "$part" = all ] || [ "$part" = scan ]; then
  if [ ! -f "$work/r5.vcf.gz.tbi" ]; then
    hotmap "$work/map5.txt" 50 1
    "$sim" -n 50 --length 5000 --theta 1 --rho 0.5 --map "$work/map5.txt" --seed 1 \
      -o "$work/r5" --vcf "$work/r5.vcf.gz" --chrom r > /dev/null
    head -10 "$work/map5.txt" > "$work/map1.txt"
    "$sim" -n 50 --length 1000 --theta 1 --rho 0.5 --map "$work/map1.txt" --seed 1 \
      -o "$work/r1" --vcf "$work/r1.vcf.gz" --chrom r > /dev/null
  fi
  if [ ! -f "$work/r1g/sites.txt" ]; then
    # The same region as unphased genotypes and as haplotypes, 2% of the
    # calls missing: pair curves computed rather than read from the table.
    "$sim" -n 50 --length 1000 --theta 1 --rho 0.5 --map "$work/map1.txt" --seed 1 \
      --genotypes --missing 0.02 -o "$work/r1g" > /dev/null
    "$sim" -n 50 --length 1000 --theta 1 --rho 0.5 --map "$work/map1.txt" --seed 1 \
      --missing 0.02 -o "$work/r1m" > /dev/null
  fi
  if [ ! -f "$work/scrm.vcf.gz.tbi" ]; then
    scrm 50 1 -t 20000 -r 10000 20000000 -l 100000 -SC abs -p 12 -seed 1 > "$work/scrm.txt"
    python3 bench/ms_to_vcf.py chr1 20000000 < "$work/scrm.txt" | bgzip > "$work/scrm.vcf.gz"
    tabix -p vcf "$work/scrm.vcf.gz"
    rm "$work/scrm.txt"
  fi
  if [ ! -f "$work/chr.vcf.gz.tbi" ]; then
    hotmap "$work/map20.txt" 200 1
    echo "simulating the 20-Mb chromosome of scan_bench.sh (about a minute)..."
    "$sim" -n 50 --length 20000 --theta 1 --rho 0.5 --map "$work/map20.txt" --seed 1 \
      -o "$work/sim20" --vcf "$work/chr.vcf.gz" --chrom chr1 > /dev/null
  fi
  scan() {  # NAME VCF THREADS [options]: prints wall s, CPU s, peak MB
    local name=$1 vcf=$2 t=$3
    shift 3
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" build-bench/quenzar-scan --vcf "$vcf" \
      --table "$t50" --out "$work/$name.t$t" --quiet --threads "$t" "$@"
    awk '{printf "%s %.2f %d\n", $1, $2 + $3, $4 / 1024}' "$work/time"
  }
  median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
  same() {  # NAME: whether the outputs on 1 and on more threads are identical
    local a=$work/$1.t1 b=$work/$1.t$threads
    local col
    col=$(head -1 "$a.windows.tsv" | tr '\t' '\n' | grep -n '^seconds$' | cut -d: -f1)
    if cmp -s "$a.hotspots.bed" "$b.hotspots.bed" && cmp -s "$a.background.bedGraph" "$b.background.bedGraph" &&
       cmp -s <(cut -f "$col" --complement "$a.windows.tsv") <(cut -f "$col" --complement "$b.windows.tsv"); then
      echo identical
    else
      echo DIFFERENT
    fi
  }
  for set in $settings; do
  w=$(window_of "$set")
  echo
  echo "== quenzar-scan --settings $set on 1 and $threads threads (table for 50 haplotypes)"
  printf '%-58s %8s %8s %7s %6s %7s %8s %7s %-10s %s\n' set "1 thread" "$threads thr" speed-up "x N" ceiling "CPU x" "peak MB" outputs "baseline / target"
  bench() {  # ID NAME VCF BASELINE-QUENZAR BASELINE-SCAN TARGET [options]
    local id=$1.$set name=$2 vcf=$3 baseline=$4 target=$6
    [ "$set" = quenzar ] || baseline=$5
    shift 6
    local l0 w1 c1 m1 wn cn mn r a1=() b1=() an=() bn=()
    l0=$(load)
    # REPEAT runs of each, one thread and many in turn, so that a change in
    # the machine's speed between runs falls on both; the medians are shown.
    for ((r = 0; r < repeat; r++)); do
      read -r w1 c1 m1 < <(scan "$id" "$vcf" 1 $(scan_args "$set") "$@")
      read -r wn cn mn < <(scan "$id" "$vcf" "$threads" $(scan_args "$set") "$@")
      a1+=("$w1"); b1+=("$c1"); an+=("$wn"); bn+=("$cn")
    done
    w1=$(median "${a1[@]}"); c1=$(median "${b1[@]}"); wn=$(median "${an[@]}"); cn=$(median "${bn[@]}")
    # The machine's own ceiling: as many one-thread runs at once as there
    # are threads, each on its own core, with nothing shared between them.
    # Their time together against one run alone (the median above) is the
    # share of N this machine gives this work on as many cores, whatever a
    # program does with its threads.
    local c0 k pids=()
    c0=$EPOCHREALTIME
    for ((k = 0; k < threads; k++)); do
      build-bench/quenzar-scan --vcf "$vcf" --table "$t50" --out "$work/$id.copy$k" --quiet --threads 1 \
        $(scan_args "$set") "$@" &
      pids+=($!)
    done
    wait "${pids[@]}"
    local together
    together=$(awk -v a="$c0" -v b="$EPOCHREALTIME" 'BEGIN {print b - a}')
    rm -f "$work/$id".copy*
    local windows=$(($(wc -l < "$work/$id.t1.windows.tsv") - 1))
    awk -v n="$name ($windows windows)" -v a="$w1" -v b="$wn" -v ca="$c1" -v cb="$cn" -v m="$mn" -v t="$threads" \
        -v s="$(same "$id")" -v base="$baseline" -v tg="$target" -v l="$l0" -v c="$together" 'BEGIN {
      printf "%-58s %7.2fs %7.2fs %7.2f %6.2f %7.2f %8.2f %7d %-10s %s / %s   (load %s)\n",
        n, a, b, a / b, a / b / t, a / c, cb / ca, m, s, base, tg, l }'
  }
  bench r5 "5-Mb region, 50 haplotypes (quenzar-sim 1)" "$work/r5.vcf.gz" "2.6-3.6x" "7.2x" ">= 5.6x"
  bench scrm "20-Mb scrm chromosome, 50 haplotypes (seed 1)" "$work/scrm.vcf.gz" "0.67-0.72 N" "0.68 N" ">= 0.8 N"
  bench chr "20-Mb scan_bench chromosome (quenzar-sim 1)" "$work/chr.vcf.gz" "0.87 N" "0.68 N" ">= 0.8 N"
  bench r1 "1-Mb region as one window (quenzar-sim 1)" "$work/r1.vcf.gz" "1.0x" "3.37x" ">= 4x" \
    --window-snps 1000000 --overlap-snps 0
  echo "(x N: speed-up / threads; ceiling: the x N of $threads one-thread runs at once, the most this machine gives"
  echo " the work on $threads cores; CPU x: CPU time on $threads threads / on 1; memory target: under 1024 MB)"
  echo
  echo "== the 1-Mb region as one window at -W $w, its work among $threads threads in CPU time (quenzar-bench-threads)"
  for one in "r1:haplotypes" "r1m:haplotypes, 2% missing" "r1g:unphased genotypes, 2% missing"; do
    echo "-- ${one#*:}"
    build-bench/quenzar-bench-threads "$t50" "$work/${one%%:*}/locs.txt" "$work/${one%%:*}/sites.txt" \
      "$threads" "$w"
    echo "(load $(load))"
  done
  done
fi

if [ "$part" = all ] || [ "$part" = floor ]; then
  # ID NAME TABLE N KB HOTSPOTS BASELINE-QUENZAR BASELINE-W20 SETTINGS:
  # simulates (seed 1) and runs Quenzar with the settings' options, the lines
  # of its transcript timed as they arrive.
  floor() {
    local id=$1 name=$2 table=$3 n=$4 kb=$5 hot=$6 baseline=$7 set=$9
    local dir=$work/$id
    if [ "$set" = scan ]; then baseline="$8 (-W 20 alone)"; fi
    local out=$work/$id.$set
    if [ ! -f "$dir/sites.txt" ]; then
      hotmap "$work/$id.map" "$hot" 1
      "$sim" -n "$n" --length "$kb" --theta 1 --rho 0.5 --map "$work/$id.map" --seed 1 -o "$dir" > /dev/null
    fi
    local l0 start
    l0=$(load)
    start=$EPOCHREALTIME
    build-bench/Quenzar "$table" "$dir/locs.txt" "$dir/sites.txt" "$out.res" $(quenzar_args "$set") |
      while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done > "$out.tout"
    awk -v s="$start" -v name="$name" -v snps="$(head -1 "$dir/locs.txt" | cut -d' ' -f1)" \
        -v base="$baseline" -v l="$l0" '
      /Calculating likelihood/ {c = 1} c && / OK!$/ && !f {f = $1}
      {e = $1}
      END {printf "%-44s %6d SNPs: floor %6.2f s, run %7.2f s, %5.2f times the floor (before: %s; target 3)   (load %s)\n",
             name, snps, f - s, e - s, (e - s) / (f - s), base, l}' "$out.tout"
    if [ -n "${CALLGRIND:-}" ]; then
      # Instructions, which the load does not change: the floor is all but
      # the region's analysis (AnalyseRegion), less its selection of the
      # SNPs and its pair curves.
      valgrind --tool=callgrind --callgrind-out-file="$out.cg" build-bench/Quenzar "$table" \
        "$dir/locs.txt" "$dir/sites.txt" "$out.res" $(quenzar_args "$set") > /dev/null 2>&1
      callgrind_annotate --inclusive=yes "$out.cg" 2> /dev/null | tr -d , | awk '
        /PROGRAM TOTALS/ {t = $1} / [^ ]*:AnalyseRegion\(/ && !r {r = $1}
        / [^ ]*:SelectSnps\(/ && !s {s = $1} / [^ ]*:FillPairCurves\(/ && !c {c = $1}
        END {f = t - r + s + c
             printf "%-44s instructions: floor %.3g, run %.3g, %5.2f times the floor\n", "", f, t, t / f}'
    fi
  }
  for set in $settings; do
    echo
    echo "== Quenzar under the settings $set (${set/scan/-W 20 -T 35 -P 30000}) on one thread: the floor (table read + every pair curve) and the whole run"
    floor n50_200kb "quenzar-sim seed 1, 50 haplotypes, 200 kb" "$t50" 50 200 2 \
      "6.48 in instructions" "33.9 in instructions" "$set"
    floor n50_1mb "quenzar-sim seed 1, 50 haplotypes, 1 Mb" "$t50" 50 1000 10 \
      "10.3 in instructions" "39.7 in instructions" "$set"
    floor n100_500kb "quenzar-sim seed 1, 100 haplotypes, 500 kb" "$t100" 100 500 5 \
      "3.08 in instructions" "7.65 in instructions" "$set"
  done
fi

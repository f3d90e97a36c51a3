#!/usr/bin/env bash
# The power benchmark of the calibrated scan (quenzar-bench-power): hot
# regions with 2-kb hotspots of 10, 20, 40 and 80 per kb (some isolated, some
# next to a stronger one) and flat-map regions alongside, simulated by the
# project's coalescent and by scrm, analysed as quenzar-scan --calibrate 100
# --fpr 0.05 --threshold calibrated under named settings.
#
# Usage:
#   bench/power.sh pilot [OPTION...]  20 and 50 haplotypes, haplotypes only, 16 hot and 16 flat
#                                     regions a condition, both simulators, Quenzar's settings and the scan's
#                                     (about 15 minutes on 4 threads of a loaded machine)
#   bench/power.sh judge [OPTION...]  the judging runs: 50 haplotypes (100 hot, 60 flat regions),
#                                     20 and 100 (60 and 60), genotypes and missing calls at 50
#                                     (40 and 40), Quenzar's settings and the scan's, judging
#                                     seeds (about two hours)
#   bench/power.sh [OPTION...]        quenzar-bench-power with the options alone
# Options after the preset are passed on and win over its own (for example
# --threads 8, --settings quenzar,scan,W12, --seed 1000); see
# quenzar-bench-power --help.
#
# Seeds: region k uses seed FIRST + k (--seed FIRST). Tune settings on the
# tuning seeds 1-999 only and judge them on the judging seeds 1000 and up,
# which no tuning run may use (the pilot runs on tuning seeds 1-8).
# DATA: the shared data folder holding tables/ (default ../shared/data;
# a sample size without its own table is derived from the 100-haplotype one,
# as the scan derives it).
set -euo pipefail
cd "$(dirname "$0")/.."
data=${DATA:-../shared/data}
[ -f "$data/tables/lk_n100_t0.001.txt" ] || { echo "power.sh: no tables in $data/tables (set DATA)" >&2; exit 1; }
if ! command -v scrm > /dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y scrm
  elif sudo -n true 2> /dev/null; then sudo apt-get install -y scrm
  else echo "power.sh: scrm is missing; install it with: sudo apt-get install scrm" >&2; exit 1
  fi
fi
# BUILD: an existing Release build folder to use in place of build-bench.
if [ -z "${BUILD:-}" ]; then
  BUILD=build-bench
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
fi
cmake --build "$BUILD" -j 6 --target quenzar-bench-power > /dev/null
preset=()
case "${1:-}" in
  pilot) shift
    preset=(--sims project,scrm --haps 20,50 --modes haplotypes --missing 0 --settings quenzar,scan
            --regions 16 --null-regions 16 --seed 1 --nulls 100 --fpr 0.05 --threads 4) ;;
  judge) shift
    # The judging runs (seeds 1000 and up, which no tuning run used), one
    # after the other: 50 haplotypes with the most regions, then 20 and 100,
    # then genotypes and missing calls at 50 (the project's simulator only:
    # pair curves with missing calls are slow to compute).
    common=(--sims project,scrm --settings quenzar,scan --nulls 100 --fpr 0.05)
    run() { "$BUILD"/scan/quenzar-bench-power --data "$data" "${common[@]}" "$@"; }
    echo "# machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(scrm --version 2>&1 | head -n 1)"
    run --haps 50 --modes haplotypes --missing 0 --regions 100 --null-regions 60 --seed 1000 --threads 8 "$@"
    run --haps 20,100 --modes haplotypes --missing 0 --regions 60 --null-regions 60 --seed 2000 --threads 6 "$@"
    run --sims project --haps 50 --modes genotypes --missing 0,0.03 --regions 40 --null-regions 40 --seed 3000 --threads 4 "$@"
    run --sims project --haps 50 --modes haplotypes --missing 0.03 --regions 40 --null-regions 40 --seed 3000 --threads 4 "$@"
    exit 0 ;;
esac
echo "# machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); $(scrm --version 2>&1 | head -n 1)"
exec "$BUILD"/scan/quenzar-bench-power --data "$data" "${preset[@]}" "$@"

#!/usr/bin/env bash
# The calibrated workflow against the one-process calibrated scan, on the same
# chromosomes and cores: `snakemake --cores C` (default 4) against
# `quenzar-scan --threads C`, wall time and CPU time (user + system of the
# whole process tree) of each, and their ratios; the outputs are checked to be
# the same (but the windows table's seconds column).
#
#   bash bench/workflow_bench.sh          (BUILD: a Release build folder, made
#                                          in build-bench when unset; CORES;
#                                          REPEAT: runs of each, default 1;
#                                          SETS: default "sim chr22")
#
# The sets (calibration --calibrate 99 --fpr 0.05, other options at their
# defaults unless said):
#   sim: two simulated chromosomes in one VCF, quenzar-sim -n 12 --length 600
#        --theta 2 --rho 0.3 --hotspot 200,202,100 --hotspot 400,402,50, seeds
#        1 and 2, the bundled 12-haplotype table, --window-snps 1000
#        --overlap-snps 100 (several windows a chromosome, null sets shared);
#   chr22: the shared real chromosome 22 (../shared/data/real/chr22.vcf.gz,
#        10 haplotypes, 2,045 SNPs: one window), the 20-haplotype table; when
#        present.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
cores=${CORES:-4}
repeat=${REPEAT:-1}
sets=" ${SETS:-sim chr22} "
command -v snakemake > /dev/null || { echo "workflow_bench: snakemake is not installed" >&2; exit 1; }
if [ -z "${BUILD:-}" ]; then
  BUILD=build-bench
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUENZAR_TESTS=OFF > /dev/null
  cmake --build "$BUILD" -j "${JOBS:-6}" --target quenzar-scan quenzar-sim > /dev/null
fi
build=$(cd "$BUILD" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The simulated set.
sim=(-n 12 --length 600 --theta 2 --rho 0.3 --hotspot 200,202,100 --hotspot 400,402,50)
"$build/tools/quenzar-sim" "${sim[@]}" --seed 1 --chrom s1 -o "$work/s1" --vcf "$work/s1.vcf.gz" > /dev/null
"$build/tools/quenzar-sim" "${sim[@]}" --seed 2 --chrom s2 -o "$work/s2" --vcf "$work/s2.vcf.gz" > /dev/null
(zcat "$work/s1.vcf.gz" | grep '^##'; zcat "$work/s2.vcf.gz" | grep '^##contig'
  zcat "$work/s1.vcf.gz" | grep '^#CHROM'; zcat "$work/s1.vcf.gz" | grep -v '^#'
  zcat "$work/s2.vcf.gz" | grep -v '^#') | bgzip > "$work/sim.vcf.gz"
tabix -p vcf "$work/sim.vcf.gz"

without_seconds() {
  awk -F'\t' 'BEGIN { OFS = "\t" } NR == 1 { for (i = 1; i <= NF; i++) if ($i == "seconds") c = i }
    { out = ""; for (i = 1; i <= NF; i++) if (i != c) out = out (out == "" && i == 1 ? "" : OFS) $i; print out }' "$1"
}

# bench NAME VCF TABLE "CHROMS" "SCAN OPTIONS" "CONFIG LINES"
bench() {
  local name=$1 vcf=$2 table=$3 chroms=$4 opts=$5 extra=$6 r chrom
  local d=$work/$name
  mkdir -p "$d"
  for r in $(seq 1 "$repeat"); do
    rm -rf "$d/scan" "$d/run"
    mkdir -p "$d/scan" "$d/run/config"
    # shellcheck disable=SC2086
    /usr/bin/time -f "%e %U %S" -o "$d/scan.time" "$build/quenzar-scan" --vcf "$vcf" --table "$table" \
      --quiet --threads "$cores" --calibrate 99 --fpr 0.05 $opts --out "$d/scan/all"
    ln -s "$src/workflow" "$d/run/workflow"
    {
      echo "vcf: '$vcf'"
      echo "table: '$table'"
      echo "populations: {all: all}"
      echo "chromosomes: ['${chroms//, /\', \'}']"
      echo "build: '$build'"
      echo "plot: false"
      echo "calibrate: 99"
      echo "fpr: 0.05"
      printf '%b' "$extra"
    } > "$d/run/config/config.yaml"
    (cd "$d/run" && /usr/bin/time -f "%e %U %S" -o "$d/wf.time" snakemake --cores "$cores" --quiet > "$d/wf.log" 2>&1) ||
      { tail -n 30 "$d/wf.log" >&2; echo "workflow_bench: the workflow failed on $name" >&2; exit 1; }
    # The workflow's results equal the scan's, chromosome by chromosome.
    for chrom in ${chroms//,/ }; do
      "$build/quenzar-scan" --vcf "$vcf" --table "$table" --quiet --threads "$cores" --calibrate 99 --fpr 0.05 \
        $opts --region "$chrom" --out "$d/scan/$chrom" > /dev/null
      cmp -s "$d/scan/$chrom.hotspots.bed" "$d/run/results/all/$chrom.hotspots.bed" &&
        cmp -s "$d/scan/$chrom.background.bedGraph" "$d/run/results/all/$chrom.background.bedGraph" &&
        cmp -s <(without_seconds "$d/scan/$chrom.windows.tsv") <(without_seconds "$d/run/results/all/$chrom.windows.tsv") ||
        { echo "workflow_bench: $name $chrom: the workflow's results differ from the scan's" >&2; exit 1; }
    done
    read -r sw su ss < "$d/scan.time"
    read -r ww wu ws < "$d/wf.time"
    local windows nulls
    windows=$(ls "$d/run/results/all/"*/windows/*.part | wc -l)
    nulls=$(ls "$d/run/results/null_sets/" | wc -l)
    awk -v n="$name" -v r="$r" -v c="$cores" -v sw="$sw" -v su="$su" -v ss="$ss" -v ww="$ww" -v wu="$wu" \
      -v ws="$ws" -v w="$windows" -v k="$nulls" 'BEGIN {
        printf "%-6s run %d: %d windows, %d null sets | quenzar-scan --threads %d: %.1f s wall, %.1f s CPU | snakemake --cores %d: %.1f s wall, %.1f s CPU | ratio wall %.2f, CPU %.2f\n",
          n, r, w, k, c, sw, su + ss, c, ww, wu + ws, ww / sw, (wu + ws) / (su + ss) }'
  done
}

echo "machine: $(nproc) cores; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
[[ $sets == *" sim "* ]] && bench sim "$work/sim.vcf.gz" "$src/examples/lk_n12_t0.002.txt" "s1, s2" \
  "--window-snps 1000 --overlap-snps 100" "windows: {snps: 1000, overlap: 100}\n"
data=$src/../shared/data
if [[ $sets != *" chr22 "* ]]; then
  :
elif [ -f "$data/real/chr22.vcf.gz" ] && [ -f "$data/tables/lk_n20_t0.001.txt" ]; then
  bench chr22 "$(cd "$data/real" && pwd)/chr22.vcf.gz" "$(cd "$data/tables" && pwd)/lk_n20_t0.001.txt" "22" "" ""
else
  echo "chr22: skipped (the shared data are absent)"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

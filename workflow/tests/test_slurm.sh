#!/usr/bin/env bash
# The calibrated workflow on a real single-node SLURM cluster, through the
# example profile (workflow/profiles/slurm, its sbatch line, status command and
# settings as they are): two simulated chromosomes give the files of the
# one-process quenzar-scan; then a window job cancelled while it runs
# (scancel) is resubmitted by Snakemake, and the results are still those of
# the one-process scan.
#
#   test_slurm.sh BUILD_DIR SOURCE_DIR
#
# Exits 77 (CTest: skipped, with the reason on standard error) where the
# cluster cannot start (not root, slurm-wlm or munge missing) or snakemake is
# missing. Every step is bounded in time; the cluster is stopped on every exit
# (and by its watchdog should this script be killed).
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: test_slurm.sh BUILD_DIR SOURCE_DIR" >&2; exit 1; }
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
here=$src/workflow/tests

skip() {
  echo "SKIPPED: the SLURM cluster test: $*" >&2
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The end of a Snakemake log, and the logs of the jobs that failed in it.
show() {
  local f
  tail -n 40 "$1" >&2
  for f in $(sed -n 's/^ *log: \(.*\) (check log file(s) for error details)$/\1/p' "$1" | sort -u); do
    echo "== $f:" >&2
    tail -n 5 "$run/$f" >&2
  done
}
command -v snakemake > /dev/null || skip "snakemake is not installed (Debian: snakemake)"
command -v bgzip > /dev/null && command -v tabix > /dev/null || skip "bgzip and tabix are not installed (Debian: tabix)"

work=$(mktemp -d)
# munged wants every folder above its socket searchable.
chmod 0711 "$work"
cluster=$work/cluster
cleanup() {
  bash "$here/slurm_cluster.sh" stop "$cluster"
  [ -n "${QZ_KEEP_TEST_DIR:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

bash "$here/slurm_cluster.sh" start "$cluster" $$
case $? in
  0) ;;
  77) skip "the cluster cannot start here (see the line above)" ;;
  *) fail "slurm_cluster.sh start failed" ;;
esac
# shellcheck disable=SC1091
. "$cluster/env"
export SLURM_CONF
# A job that SLURM no longer knows counts as failed after 60 s.
export QUENZAR_SLURM_UNKNOWN_SECONDS=60

# Two chromosomes in one bgzipped, indexed VCF of 6 samples: chrA phased, chrB
# unphased genotypes with missing calls, each 150 kb with two hotspots.
sim=(-n 12 --length 150 --theta 2 --rho 0.3 --hotspot 50,52,150 --hotspot 100,102,100)
"$build/tools/quenzar-sim" "${sim[@]}" --seed 8 --chrom chrA -o "$work/a" --vcf "$work/a.vcf.gz" > /dev/null ||
  fail "quenzar-sim (chrA)"
"$build/tools/quenzar-sim" "${sim[@]}" --seed 9 --chrom chrB --genotypes --missing 0.01 -o "$work/b" \
  --vcf "$work/b.vcf.gz" > /dev/null || fail "quenzar-sim (chrB)"
(zcat "$work/a.vcf.gz" | grep '^##'; zcat "$work/b.vcf.gz" | grep '^##contig'
  zcat "$work/a.vcf.gz" | grep '^#CHROM'; zcat "$work/a.vcf.gz" | grep -v '^#'
  zcat "$work/b.vcf.gz" | grep -v '^#') | bgzip > "$work/both.vcf.gz" && tabix -p vcf "$work/both.vcf.gz" ||
  fail "cannot write the VCF of both chromosomes"

# The programs through a wrapper: a window job started while the file slow
# exists (it takes the file) waits before it runs, long enough to be
# cancelled; it writes its job id to started first.
mkdir -p "$work/bin"
cat > "$work/bin/quenzar-scan" << EOF
#!/usr/bin/env bash
if [ -n "\${SLURM_JOB_ID:-}" ] && [[ " \$* " == *" --window "* ]] && mv "$work/slow" "$work/taken" 2> /dev/null; then
  echo "\$SLURM_JOB_ID" > "$work/started.tmp" && mv "$work/started.tmp" "$work/started"
  sleep 300
fi
exec "$build/quenzar-scan" "\$@"
EOF
chmod +x "$work/bin/quenzar-scan"

run=$work/run
mkdir -p "$run/config"
ln -s "$src/workflow" "$run/workflow"
cat > "$run/config/config.yaml" << EOF
vcf: '$work/both.vcf.gz'
table: '$src/examples/lk_n12_t0.002.txt'
populations:
  B: [ind1, ind3, ind4, ind6]
chromosomes: [chrA, chrB]
analysis:
  threshold: 15
windows:
  snps: 300
  overlap: 40
build: '$work/bin'
plot: false
calibrate: 19
fpr: 0.1
EOF

# The one-process scans.
for chrom in chrA chrB; do
  "$build/quenzar-scan" --vcf "$work/both.vcf.gz" --table "$src/examples/lk_n12_t0.002.txt" --quiet \
    --region "$chrom" --samples ind1,ind3,ind4,ind6 -T 15 --window-snps 300 --overlap-snps 40 \
    --calibrate 19 --fpr 0.1 --out "$work/ref_$chrom" || fail "the one-process scan of $chrom"
done

# A windows table without its seconds column.
without_seconds() {
  awk -F'\t' 'BEGIN { OFS = "\t" } NR == 1 { for (i = 1; i <= NF; i++) if ($i == "seconds") c = i }
    { out = ""; for (i = 1; i <= NF; i++) if (i != c) out = out (out == "" && i == 1 ? "" : OFS) $i; print out }' "$1"
}
same_as_scan() {
  local chrom got
  for chrom in chrA chrB; do
    got=$run/results/B/$chrom
    cmp -s "$got.hotspots.bed" "$work/ref_$chrom.hotspots.bed" || fail "$1: $got.hotspots.bed differs from the one-process scan"
    cmp -s "$got.background.bedGraph" "$work/ref_$chrom.background.bedGraph" ||
      fail "$1: $got.background.bedGraph differs from the one-process scan"
    cmp -s <(without_seconds "$got.windows.tsv") <(without_seconds "$work/ref_$chrom.windows.tsv") ||
      fail "$1: $got.windows.tsv differs from the one-process scan"
  done
  grep -q 'p_value' "$run/results/B/chrA.hotspots.bed" || fail "$1: the hotspots are not calibrated"
}

snakemake_slurm() {
  (cd "$run" && timeout -k 20 240 snakemake --profile workflow/profiles/slurm "$@")
}

# 1. The whole run, every job through sbatch.
snakemake_slurm > "$work/run1.log" 2>&1 || { show "$work/run1.log"; fail "the first run failed"; }
same_as_scan "first run"
submitted=$(grep -c 'Submitted job .* with external jobid' "$work/run1.log")
[ "$submitted" -ge 10 ] || { tail -n 40 "$work/run1.log" >&2; fail "only $submitted jobs went through sbatch"; }
for rule in plan facts null_set window merge; do
  ls "$run/logs/slurm/$rule/"*.out > /dev/null 2>&1 || fail "no $rule job ran through sbatch"
done
echo "first run: $submitted jobs submitted with sbatch; results equal the one-process scan"

# 2. Window 2 of chrA made again, its first job cancelled while it runs.
rm -f "$run/results/B/chrA/windows/2.part"
touch "$work/slow"
snakemake_slurm > "$work/run2.log" 2>&1 &
sm=$!
for _ in $(seq 1 240); do
  [ -s "$work/started" ] && break
  kill -0 "$sm" 2> /dev/null || break
  sleep 0.5
done
[ -s "$work/started" ] || { kill "$sm" 2> /dev/null; wait "$sm"; tail -n 40 "$work/run2.log" >&2; fail "the window job did not start within 120 s"; }
job=$(cat "$work/started")
state=$(scontrol show job "$job" 2> /dev/null | grep -o 'JobState=[A-Z_]*' | cut -d= -f2)
[ "$state" = RUNNING ] || { kill "$sm" 2> /dev/null; wait "$sm"; fail "window job $job is $state, not running, before it is cancelled"; }
scancel "$job" || { kill "$sm" 2> /dev/null; wait "$sm"; fail "scancel $job"; }
wait "$sm"
status=$?
[ "$status" -eq 0 ] || { show "$work/run2.log"; fail "the second run failed (exit $status)"; }
grep -q "Error in rule window" "$work/run2.log" || { tail -n 40 "$work/run2.log" >&2; fail "the cancelled job did not count as failed"; }
[ "$(grep -c 'rule window:' "$work/run2.log")" -ge 2 ] || fail "the cancelled window job was not submitted again"
[ -f "$run/results/B/chrA/windows/2.part" ] || fail "window 2 was not made again"
same_as_scan "after the cancelled job"
echo "second run: job $job cancelled while running, resubmitted; results equal the one-process scan"

# 3. A job of the first run, forgotten by SLURM (MinJobAge), is running to the
# status command until the bound has passed, then failed.
old=$(grep -o 'with external jobid .[0-9]*' "$work/run1.log" | head -n 1 | grep -o '[0-9]*$')
[ -n "$old" ] || fail "no job id in the first run's log"
for _ in $(seq 1 120); do
  scontrol show job "$old" > /dev/null 2>&1 || break
  sleep 1
done
scontrol show job "$old" > /dev/null 2>&1 && fail "SLURM still knows job $old 120 s later (MinJobAge)"
answer() { (cd "$run" && QUENZAR_SLURM_UNKNOWN_SECONDS=3 bash workflow/profiles/slurm/status.sh "$old" 2> /dev/null); }
[ "$(answer)" = running ] || fail "a job SLURM just forgot is not running to status.sh"
sleep 4
[ "$(answer)" = failed ] || fail "a job SLURM forgot over 3 s ago is not failed to status.sh"
echo "a forgotten job: running, then failed once the bound has passed"
echo "test_slurm.sh: all checks pass"

#!/usr/bin/env bash
# The SLURM profile's status command (workflow/profiles/slurm/status.sh)
# against fake sacct and scontrol: the states it maps, a job SLURM no longer
# knows (running until the bound, then failed), and a controller that does not
# answer (running, with no clock started). Usage: test_status.sh [STATUS_SH]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
status=${1:-$here/../profiles/slurm/status.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# sacct prints $FAKE_SACCT; scontrol prints $FAKE_SCONTROL and exits with
# $FAKE_SCONTROL_RC; both log their arguments.
cat > "$work/bin/sacct" << 'EOF'
#!/usr/bin/env bash
echo "sacct $*" >> "$FAKE_LOG"
[ -n "${FAKE_SACCT:-}" ] && printf '%s\n' "$FAKE_SACCT"
[ -n "${FAKE_SACCT:-}" ] || echo "Slurm accounting storage is disabled" >&2
exit 0
EOF
cat > "$work/bin/scontrol" << 'EOF'
#!/usr/bin/env bash
echo "scontrol $*" >> "$FAKE_LOG"
printf '%s\n' "${FAKE_SCONTROL:-}"
exit "${FAKE_SCONTROL_RC:-0}"
EOF
chmod +x "$work/bin/sacct" "$work/bin/scontrol"
export PATH="$work/bin:$PATH" FAKE_LOG="$work/log" QUENZAR_SLURM_STATE_DIR="$work/state"
export QUENZAR_SLURM_UNKNOWN_SECONDS=60

failures=0
# expect WANT JOBID SACCT SCONTROL SCONTROL_RC: status.sh's answer for the job.
expect() {
  local want=$1 id=$2 got
  got=$(cd "$work" && FAKE_SACCT=$3 FAKE_SCONTROL=$4 FAKE_SCONTROL_RC=$5 bash "$status" "$id" 2> "$work/err")
  if [ "$got" != "$want" ]; then
    echo "FAIL: job $id (sacct '$3', scontrol '$4' exit $5): '$got', expected '$want'" >&2
    cat "$work/err" >&2
    failures=$((failures + 1))
  fi
}
job() { echo "JobId=$1 JobName=x"$'\n'"   JobState=$2 Reason=None Dependency=(null)"; }

# The states, from sacct, or from scontrol when accounting is off.
expect success 11 COMPLETED "" 0
expect failed 12 "CANCELLED by 0" "" 0
expect failed 13 OUT_OF_MEMORY "" 0
expect running 14 RUNNING "" 0
for s in PENDING CONFIGURING RUNNING COMPLETING REQUEUED SUSPENDED; do
  expect running 20 "" "$(job 20 "$s")" 0
done
for s in FAILED CANCELLED TIMEOUT OUT_OF_MEMORY NODE_FAIL PREEMPTED BOOT_FAIL DEADLINE; do
  expect failed 21 "" "$(job 21 "$s")" 0
done
expect success 22 "" "$(job 22 COMPLETED)" 0
# sbatch --parsable on a multi-cluster site prints ID;CLUSTER.
expect success 23 "" "$(job 23 COMPLETED)" 0
expect success "23;main" "" "$(job 23 COMPLETED)" 0
grep -q "scontrol show job 23$" "$work/log" || { echo "FAIL: ID;CLUSTER not cut to ID" >&2; failures=$((failures + 1)); }
expect failed "x1" "" "" 0

# Forgotten by SLURM: running at first, with the clock started; failed once the
# clock passes the bound, and the job's file is gone.
invalid="slurm_load_jobs error: Invalid job id specified"
expect running 30 "" "$invalid" 1
[ -s "$work/state/30" ] || { echo "FAIL: no state file for an unknown job" >&2; failures=$((failures + 1)); }
expect running 30 "" "$invalid" 1
echo $(($(date +%s) - 61)) > "$work/state/30"
expect failed 30 "" "$invalid" 1
[ ! -e "$work/state/30" ] || { echo "FAIL: the state file of a failed job is left" >&2; failures=$((failures + 1)); }
# Within the bound it stays running.
echo $(($(date +%s) - 50)) > "$work/state/31"
expect running 31 "" "$invalid" 1
# Unknown for a while, then known again: the clock is reset.
expect running 32 "" "$(job 32 RUNNING)" 0
[ ! -e "$work/state/32" ] || { echo "FAIL: a known job has a state file" >&2; failures=$((failures + 1)); }
echo $(($(date +%s) - 61)) > "$work/state/33"
expect running 33 "" "$(job 33 PENDING)" 0
[ ! -e "$work/state/33" ] || { echo "FAIL: a job known again keeps its clock" >&2; failures=$((failures + 1)); }
# A controller that does not answer starts no clock: the job may well be alive.
echo $(($(date +%s) - 61)) > "$work/state/34"
expect running 34 "" "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" 1
expect running 35 "" "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" 1
[ ! -e "$work/state/35" ] || { echo "FAIL: an unanswered question started a clock" >&2; failures=$((failures + 1)); }
# The default bound is 120 s.
echo $(($(date +%s) - 100)) > "$work/state/36"
QUENZAR_SLURM_UNKNOWN_SECONDS= expect running 36 "" "$invalid" 1
(unset QUENZAR_SLURM_UNKNOWN_SECONDS; expect running 36 "" "$invalid" 1; echo $(($(date +%s) - 121)) > "$work/state/36"; expect failed 36 "" "$invalid" 1; exit $failures) || failures=$((failures + 1))
# Without the variable the files go under .snakemake/ of the working directory.
(unset QUENZAR_SLURM_STATE_DIR; cd "$work" && FAKE_SCONTROL=$invalid FAKE_SCONTROL_RC=1 bash "$status" 37 > /dev/null 2>&1)
[ -s "$work/.snakemake/slurm-status/37" ] || { echo "FAIL: no state file under .snakemake/slurm-status" >&2; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "test_status.sh: $failures failure(s)" >&2
  exit 1
fi
echo "test_status.sh: all cases pass"

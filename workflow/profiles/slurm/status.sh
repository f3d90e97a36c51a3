#!/usr/bin/env bash
# Snakemake's cluster status command for SLURM: prints running, success or
# failed for the job id given (sbatch --parsable's output: ID or ID;CLUSTER).
# A job that ran out of memory or time, or was cancelled, counts as failed, so
# Snakemake retries it (with more memory, for a window job).
#
# The state comes from sacct, or, without accounting, from scontrol. Without
# accounting, SLURM forgets a finished job MinJobAge seconds after it ends
# (300 by default), and a job can then no longer be told apart from one that
# never was: a job that neither knows (scontrol: "Invalid job id") for longer
# than QUENZAR_SLURM_UNKNOWN_SECONDS (default 120) counts as failed, and
# Snakemake runs it again. Until then it counts as running, and so does a job
# whose state cannot be asked for (the controller not answering): that may
# pass. The first time a job was found unknown is kept in a file per job under
# .snakemake/slurm-status/ of the working directory (QUENZAR_SLURM_STATE_DIR
# elsewhere), removed once the job's answer is final.
set -u
jobid=${1%%;*}
bound=${QUENZAR_SLURM_UNKNOWN_SECONDS:-120}
store=${QUENZAR_SLURM_STATE_DIR:-.snakemake/slurm-status}
case "$jobid" in
  "" | *[!0-9_]*)
    echo "status.sh: '$1' is not a SLURM job id" >&2
    echo failed
    exit 0
    ;;
esac

state=$(sacct -j "$jobid" --format=State --noheader --parsable2 2> /dev/null | head -n 1)
unknown=false
if [ -z "$state" ]; then
  # Not in the accounting database (or no accounting): ask the controller.
  if answer=$(scontrol show job "$jobid" 2>&1); then
    state=$(grep -o 'JobState=[A-Z_]*' <<< "$answer" | head -n 1 | cut -d= -f2)
    [ -n "$state" ] || unknown=true
  elif grep -qi 'invalid job id' <<< "$answer"; then
    unknown=true
  fi
fi

final() {
  rm -f "$store/$jobid"
  echo "$1"
  exit 0
}

if $unknown; then
  now=$(date +%s)
  mkdir -p "$store" 2> /dev/null
  if [ -s "$store/$jobid" ]; then
    since=$(cat "$store/$jobid")
  else
    since=$now
    echo "$now" > "$store/$jobid"
  fi
  case "$since" in "" | *[!0-9]*) since=$now ;; esac
  if [ $((now - since)) -gt "$bound" ]; then
    echo "status.sh: job $jobid unknown to SLURM for over $bound s: counted as failed" >&2
    final failed
  fi
  echo running
  exit 0
fi
rm -f "$store/$jobid" 2> /dev/null
case "$state" in
  COMPLETED) final success ;;
  "" | PENDING | CONFIGURING | RUNNING | COMPLETING | REQUEUED | REQUEUE_FED | RESIZING | SUSPENDED | \
    SIGNALING | STAGE_OUT) echo running ;;
  *) final failed ;;
esac

#!/usr/bin/env bash
# A single-node SLURM cluster of this machine, for the workflow's cluster test:
#
#   slurm_cluster.sh start DIR [OWNER]
#                                starts munged (with a key, socket and state of
#                                its own under DIR: the system's munge key and
#                                daemon are left alone), then slurmctld and
#                                slurmd, and waits until the node is idle;
#                                writes DIR/env (export SLURM_CONF=...).
#                                With OWNER (a process id), a watchdog stops
#                                the cluster once that process is gone, or
#                                after 30 minutes in any case
#   slurm_cluster.sh stop DIR    stops every daemon that start started in DIR
#
# DIR must be an empty or missing folder. start needs root, slurm-wlm and
# munge; it exits 77 (nothing left running) when the cluster cannot start here
# (not root, a program missing, a daemon that does not come up), printing why on
# standard error, and 1 on misuse. It stops what it started on every failure.
# Every wait is bounded: start takes at most about a minute, stop some seconds.
# Accounting is off; MinJobAge is 30 s: SLURM forgets a finished job 30 to
# about 90 s after it ends (what the profile's status command must cope with),
# long after Snakemake, which asks every 10 s, has seen how it ended.
set -uo pipefail

usage() {
  echo "usage: slurm_cluster.sh start DIR [OWNER] | stop DIR" >&2
  exit 1
}
[ $# -eq 2 ] || [ $# -eq 3 ] || usage
cmd=$1
dir=$2
owner=${3:-}
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# Stops the daemons whose pid files are in DIR: TERM, up to 10 s, then KILL.
stop_all() {
  local d=$1 name pid
  if [ -f "$d/watchdog.pid" ] && [ -z "${QZ_SLURM_WATCHDOG:-}" ]; then
    kill "$(cat "$d/watchdog.pid")" 2> /dev/null
    rm -f "$d/watchdog.pid"
  fi
  for name in slurmd slurmctld munged; do
    [ -f "$d/$name.pid" ] || continue
    pid=$(cat "$d/$name.pid" 2> /dev/null)
    [ -n "$pid" ] || continue
    kill -TERM "$pid" 2> /dev/null || { rm -f "$d/$name.pid"; continue; }
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2> /dev/null || break
      sleep 0.2
    done
    kill -KILL "$pid" 2> /dev/null
    rm -f "$d/$name.pid"
  done
}

cannot() {
  echo "slurm_cluster.sh: the cluster cannot start here: $*" >&2
  stop_all "$dir"
  exit 77
}

# A TCP port nothing listens on, from a range of its own.
free_port() {
  local p
  for p in $(shuf -i "$1-$2" -n 50); do
    if ! ss -Hltn "sport = :$p" 2> /dev/null | grep -q .; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

case "$cmd" in
  stop)
    [ -d "$dir" ] || exit 0
    stop_all "$dir"
    exit 0
    ;;
  start) ;;
  *) usage ;;
esac

[ "$(id -u)" -eq 0 ] || cannot "not root (slurmd runs jobs as their users and needs root)"
for p in munged slurmctld slurmd sbatch scontrol sinfo ss; do
  command -v "$p" > /dev/null || cannot "$p is not installed (Debian: slurm-wlm, munge)"
done
mkdir -p "$dir" || cannot "$dir: cannot create it"
dir=$(cd "$dir" && pwd)
[ -z "$(ls -A "$dir")" ] || { echo "slurm_cluster.sh: $dir: not an empty folder" >&2; exit 1; }
trap 'stop_all "$dir"; exit 77' INT TERM HUP
# munged wants its socket's folders searchable by all, its key private.
chmod 0711 "$dir"
mkdir -p "$dir/munge" "$dir/key" "$dir/state" "$dir/spool" || cannot "$dir: cannot create its folders"
chmod 0711 "$dir/munge"
chmod 0700 "$dir/key"

# munged, with a key of its own.
dd if=/dev/urandom of="$dir/key/munge.key" bs=1024 count=1 status=none || cannot "cannot write a munge key"
chmod 0400 "$dir/key/munge.key"
socket=$dir/munge/munge.socket
timeout 20 munged --key-file="$dir/key/munge.key" --socket="$socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/key/seed" \
  > "$dir/munged.out" 2>&1 || cannot "munged did not start: $(tail -n 1 "$dir/munged.out")"
for _ in $(seq 1 50); do
  [ -S "$socket" ] && break
  sleep 0.2
done
[ -S "$socket" ] || cannot "munged made no socket"

host=$(hostname -s)
node=$(slurmd -C 2> /dev/null | head -n 1)
cpus=$(sed -n 's/.*CPUs=\([0-9]*\).*/\1/p' <<< "$node")
mem=$(sed -n 's/.*RealMemory=\([0-9]*\).*/\1/p' <<< "$node")
[ -n "$cpus" ] && [ -n "$mem" ] || cannot "slurmd -C reports no CPUs and memory"
ctld_port=$(free_port 20000 29999) || cannot "no free port for slurmctld"
slurmd_port=$(free_port 30000 39999) || cannot "no free port for slurmd"

cat > "$dir/slurm.conf" << EOF
ClusterName=quenzartest
SlurmctldHost=$host
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MpiDefault=none
MinJobAge=30
ReturnToService=2
SchedulerParameters=sched_interval=2
NodeName=$host CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$dir/slurm.conf
echo "export SLURM_CONF='$SLURM_CONF'" > "$dir/env"

# Both daemons fork into the background and write their pid files.
timeout 30 slurmctld -i > "$dir/slurmctld.out" 2>&1 || cannot "slurmctld did not start: $(tail -n 1 "$dir/slurmctld.log" 2> /dev/null)"
timeout 30 slurmd > "$dir/slurmd.out" 2>&1 || cannot "slurmd did not start: $(tail -n 1 "$dir/slurmd.log" 2> /dev/null)"
for _ in $(seq 1 120); do
  state=$(timeout 5 sinfo -h -N -o %t 2> /dev/null | head -n 1)
  [ "$state" = idle ] && break
  sleep 0.5
done
[ "${state:-}" = idle ] || cannot "the node did not become idle within 60 s (state: ${state:-none}; see $dir/slurmctld.log)"
if [ -n "$owner" ]; then
  # Started in a session of its own, so that it outlives a test killed at
  # its time limit, and stops what it guards.
  QZ_SLURM_WATCHDOG=1 setsid bash -c '
    for _ in $(seq 1 900); do kill -0 "$1" 2> /dev/null || break; sleep 2; done
    bash "$2" stop "$3"' watchdog "$owner" "$self" "$dir" > "$dir/watchdog.log" 2>&1 < /dev/null &
  echo $! > "$dir/watchdog.pid"
fi
trap - INT TERM HUP
echo "slurm_cluster.sh: cluster up: node $host, $cpus CPUs, $mem MB; SLURM_CONF=$SLURM_CONF" >&2

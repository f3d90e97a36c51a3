#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when they are missing:
#   scripts/install-deps.sh run    build the programs and run the example
#   scripts/install-deps.sh test   also build and run the test suite (with the
#                                  Snakemake workflow's test and its SLURM
#                                  cluster test, and scrm for the
#                                  calibration's validation)
#   scripts/install-deps.sh ci     also memory checking and fuzzing
# As root it runs apt-get (update, then install); otherwise it uses sudo when
# that needs no password, and else stops with the one command to run. When
# another apt-get or dpkg holds the package lock, apt-get waits for it, up to
# QZ_APT_LOCK_WAIT seconds (default 600), and says that it waits.
set -euo pipefail
purpose=${1:-run}

run=(cmake g++ make pkg-config libhts-dev libgmp-dev)
test=("${run[@]}" libgtest-dev libpng-dev libxml2-utils librsvg2-bin vcftools tabix snakemake bedtools
      beagle shapeit4 plink1.9 slurm-wlm munge scrm)
ci=("${test[@]}" valgrind clang libclang-rt-14-dev)
case "$purpose" in
  run) want=("${run[@]}") ;;
  test) want=("${test[@]}") ;;
  ci) want=("${ci[@]}") ;;
  *) echo "install-deps.sh: unknown purpose '$purpose' (run, test or ci)" >&2; exit 1 ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
wait_s=${QZ_APT_LOCK_WAIT:-600}
case "$wait_s" in
  '' | *[!0-9]*) echo "install-deps.sh: QZ_APT_LOCK_WAIT must be a number of seconds, not '$wait_s'" >&2; exit 1 ;;
esac
# apt-get waits for the dpkg lock itself (DPkg::Lock::Timeout); a command
# that still finds a lock held (the package lists' lock, or a wait cut
# short) is tried again every 5 s until wait_s have passed.
lock=(-o "DPkg::Lock::Timeout=$wait_s")
deadline=$(($(date +%s) + wait_s))
said=
apt_waiting() {
  local err status
  err=$(mktemp)
  while :; do
    status=0
    "$@" 2> "$err" || status=$?
    if [ $status -eq 0 ] || ! grep -q "Could not get lock\|Unable to acquire the dpkg\|is another process using it" "$err" \
        || [ "$(date +%s)" -ge "$deadline" ]; then
      cat "$err" >&2
      rm -f "$err"
      return $status
    fi
    if [ -z "$said" ]; then
      echo "install-deps.sh: another apt-get or dpkg holds the package lock; waiting for it" \
        "(at most ${wait_s} s, QZ_APT_LOCK_WAIT)" >&2
      said=1
    fi
    sleep 5
  done
}
if [ "$(id -u)" -eq 0 ]; then
  apt_waiting apt-get "${lock[@]}" update
  apt_waiting apt-get "${lock[@]}" install -y --no-install-recommends "${missing[@]}"
elif command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
  apt_waiting sudo -n apt-get "${lock[@]}" update
  apt_waiting sudo -n DEBIAN_FRONTEND=noninteractive apt-get "${lock[@]}" install -y --no-install-recommends \
    "${missing[@]}"
else
  echo "install-deps.sh: these Debian packages are missing; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

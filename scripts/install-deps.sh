#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, when they are missing:
#   scripts/install-deps.sh run    build the programs and run the example
#   scripts/install-deps.sh test   also build and run the test suite (with the
#                                  Snakemake workflow's test, and scrm for the
#                                  calibration's validation)
#   scripts/install-deps.sh ci     also memory checking and fuzzing
# As root it runs apt-get (update, then install); otherwise it uses sudo when
# that needs no password, and else stops with the one command to run.
set -euo pipefail
purpose=${1:-run}

run=(cmake g++ make pkg-config libhts-dev libgmp-dev)
test=("${run[@]}" libgtest-dev libpng-dev libxml2-utils librsvg2-bin vcftools tabix snakemake scrm)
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
if [ "$(id -u)" -eq 0 ]; then
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
elif command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
  sudo -n apt-get update
  sudo -n DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "install-deps.sh: these Debian packages are missing; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

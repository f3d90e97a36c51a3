#!/usr/bin/env bash
# The calibration's validation under size histories (not in CI; over an hour
# and a half on 8 threads): 1024 flat-map null regions under four histories,
# from quenzar-sim and scrm, then the constant-size false-positive figures
# remeasured. Needs the shared data (../shared/data) and scrm.
# usage: bash scan/bench/history_validation.sh [BUILD_DIR] [THREADS]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh test
build=${1:-build}
threads=${2:-8}
bench="${BENCH:-$build/scan/quenzar-bench-calibration}"
"$bench" history --regions 32 --nulls 99 --power-regions 40 --threads "$threads" --seed 11
"$bench" fpr --nulls 199 --threads "$threads" --seed 1

#!/usr/bin/env bash
# Every performance measurement, one after the other. Usage: bench/run-all.sh [build-dir]
# The machine may be shared: read the ratios each script prints, not absolute times.
set -uo pipefail
build=${1:-build}
here=$(dirname "$0")
status=0
for script in model-step.sh sim-speed.sh settle-speed.sh tail-speed.sh window-rate.sh soak.sh; do
    echo "=== $script"
    bash "$here/$script" "$build" || status=1
    echo
done
exit $status

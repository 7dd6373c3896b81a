#!/usr/bin/env bash
# Every performance measurement, one after the other, then one summary line per goal
# (`goal sim-speed fast against literal: met (ratio 41.2, need >= 30)`), a line per figure shown
# beside the goals (`figure sweep-speed grid sweep against the floor: 4.4x`), a line per failed
# check and a line per script that failed before reaching its goals.
# Usage: bench/run-all.sh [build-dir]
# Exit status: 0 when every script met its goals, 1 otherwise (after running them all).
# The machine may be shared: read the ratios each script prints, not absolute times.
set -uo pipefail
build=${1:-build}
here=$(dirname "$0")
BENCH_GOALS=$(mktemp)
export BENCH_GOALS
trap 'rm -f "$BENCH_GOALS"' EXIT

status=0
failures=()
for script in model-step.sh step-speed.sh sim-speed.sh sweep-speed.sh settle-speed.sh \
    tail-speed.sh maths-cost.sh dynamics-speed.sh window-rate.sh soak.sh; do
    echo "=== $script"
    bash "$here/$script" "$build"
    code=$?
    if ((code != 0)); then
        status=1
        # A missed goal or a failed check has its own line; anything else (not built, a crash)
        # gets one here.
        name=${script%.sh}
        grep -qE "^(goal $name .*: missed|check $name .*: failed)" "$BENCH_GOALS" ||
            failures+=("script $name: failed (exit status $code)")
    fi
    echo
done
echo "=== summary"
cat "$BENCH_GOALS"
((${#failures[@]} == 0)) || printf '%s\n' "${failures[@]}"
exit $status

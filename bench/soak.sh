#!/usr/bin/env bash
# Long runs that must not grow: one million window ticks offscreen (resident memory after them
# against before), and a five-million-step run of the headless runner (its peak resident memory
# against a 50,000-step run's).
# Goals: growth at most 1024 KiB for both.
# Usage: bench/soak.sh [build-dir]
# Exit status: 0 when both goals are met, 1 otherwise.
set -euo pipefail
export LC_ALL=C

source "$(dirname "$0")/timing.sh"
build=${1:-build}
bin=$build/bin
need_programs "$bin/window_soak" "$bin/orlimar-sim"

echo "== window: 1,000,000 ticks through the tick handler"
# Its own exit status says the same as the growth it prints; the verdict below decides.
window=$("$bin/window_soak" 1000000 2>/dev/null || true)
echo "$window"
verdict "window memory growth" \
    "$(sed -n 's/^resident memory: .* growth \(-\{0,1\}[0-9]*\) KiB.*/\1/p' <<<"$window")" \
    1024 at-most KiB

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "== orlimar-sim run: 5,000,000 steps"
short=$(peak_kib "$bin/orlimar-sim" run --init uniform --steps 50000 --every 1000 --detail)
long=$(peak_kib "$bin/orlimar-sim" run --init uniform --steps 5000000 --every 1000 --detail)
echo "peak resident memory: $short KiB for 50,000 steps, $long KiB for 5,000,000 steps"
growth=$(awk -v l="$long" -v s="$short" 'BEGIN { if (l ~ /^[0-9]+$/ && s ~ /^[0-9]+$/) print l - s }')
verdict "runner memory growth" "$growth" 1024 at-most KiB
exit "$failed"

#!/usr/bin/env bash
# Long runs that must not grow: one million window ticks offscreen, and a five-million-step run of
# the headless runner (its peak resident memory against a short run's).
# Usage: bench/soak.sh [build-dir]      (goal: growth <= 1 MB for both)
set -euo pipefail
build=${1:-build}
bin=$build/bin

echo "== window: 1,000,000 ticks through the tick handler"
"$bin/window_soak" 1000000 2>/dev/null

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
echo "== orlimar-sim run: 5,000,000 steps"
short=$(peak_kib "$bin/orlimar-sim" run --init uniform --steps 50000 --every 1000 --detail)
long=$(peak_kib "$bin/orlimar-sim" run --init uniform --steps 5000000 --every 1000 --detail)
echo "peak resident memory: $short KiB for 50,000 steps, $long KiB for 5,000,000 steps," \
     "growth $((long - short)) KiB (goal <= 1024)"

#!/usr/bin/env bash
# The desktop program's delivered run rate: starts build/bin/orlimar in Xvfb, lets it run for
# 10 seconds and reports steps per second and the program's CPU share of one core.
# Goal: at least 950 steps/s (the 1 ms timer allows 1000) at no more than 20% of a core.
# Usage: bench/window-rate.sh [build-dir] [seconds]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
program="$build/bin/orlimar"
[[ -x "$program" ]] || { echo "no $program; build first (make build)" >&2; exit 1; }

report=$(xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb ORLIMAR_RUN_SECONDS="$seconds" ORLIMAR_REPORT_STEPS=1 \
    "$program" 2>/dev/null | grep '^steps ')
# "steps N wall_ms W cpu_ms C"
read -r _ steps _ wall _ cpu <<<"$report"
awk -v n="$steps" -v w="$wall" -v c="$cpu" 'BEGIN {
    rate = n / (w / 1000); share = 100 * c / w
    printf "window run: %d steps in %.2f s = %.0f steps/s, CPU %.1f%% of one core\n", n, w / 1000, rate, share
    printf "goal: >= 950 steps/s at <= 20%%: %s\n", (rate >= 950 && share <= 20) ? "met" : "NOT met"
}'

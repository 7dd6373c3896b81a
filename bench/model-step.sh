#!/usr/bin/env bash
# Runs the step benchmark and prints how many times faster the fast step is than the literal one.
# Usage: bench/model-step.sh [build-dir]     (goals: ratio >= 30, a fast step <= 120 ns)
set -euo pipefail
build=${1:-build}
out=$("$build/bin/model_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_min_time=0.2 2>/dev/null)
echo "$out"
literal=$(awk '/^BM_SimStepLiteral_median/ {print $4}' <<<"$out")
fast=$(awk '/^BM_SimStep_median/ {print $4}' <<<"$out")
awk -v l="$literal" -v f="$fast" 'BEGIN { printf "fast step: %.1fx the literal step (median CPU time %s ns vs %s ns; goal <= 120 ns)\n", l / f, f, l }'

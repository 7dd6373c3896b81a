#!/usr/bin/env bash
# run-fuzzer.sh FUZZER CORPUS SECONDS: fuzzes for SECONDS starting from a copy of the seed corpus,
# so the repository stays untouched. A crash leaves its input in the working folder and fails.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus"/. "$work/"
"$fuzzer" -max_total_time="$seconds" -max_len=512 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$PWD/$(basename "$fuzzer")-" -print_final_stats=1 "$work" 2>&1 | tail -n 25

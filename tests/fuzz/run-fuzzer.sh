#!/usr/bin/env bash
# run-fuzzer.sh FUZZER CORPUS SECONDS: fuzzes for SECONDS starting from a copy of the seed corpus,
# so the repository stays untouched. A crash leaves its input in the working folder and fails.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$corpus"/. "$work/"
# Inputs may grow a little past the largest seed (a sidecar is a few kilobytes), at least to 512.
largest=$(find "$corpus" -type f -printf '%s\n' | sort -n | tail -n 1)
max_len=$(( ${largest:-0} + 256 > 512 ? ${largest:-0} + 256 : 512 ))
"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$PWD/$(basename "$fuzzer")-" -print_final_stats=1 "$work" 2>&1 | tail -n 25

#!/usr/bin/env bash
# Runs the same orlimar-sim commands with two builds, each in a folder of its own, and compares
# what they wrote: every CSV (and picture) byte for byte, every sidecar with the keys that differ
# between any two runs (host, start and finish times) left out. For a change that must alter no
# output byte.
#
#   bash bench/compare-outputs.sh OLD/orlimar-sim NEW/orlimar-sim [WORK_FOLDER]
#
# Each binary is run as "orlimar-sim" (a link in its folder's bin/), so that the command lines the
# sidecars record are the same. Exits 1 when any output differs or is missing on one side.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 OLD_ORLIMAR_SIM NEW_ORLIMAR_SIM [WORK_FOLDER]" >&2
    exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d /tmp/orlimar-compare.XXXXXX)}
mkdir -p "$work"

# The commands, one a line, run in order in each folder (later ones read what earlier ones wrote);
# "orlimar-sim" is put in front of those that do not start with it. The interrupted sweep is
# stopped wherever it is when its second is up: its resumed CSV is the same wherever that was.
commands=(
    "run --seed 42 --steps 39001 --every 1000 --detail --out run-detail.csv"
    "run --init uniform --k1 0.5 --alpha 0.6 --steps 1000000 --every 5000 --out run-settled.csv"
    "run --seed 7 --steps 3000 --every 100 --chart run-chart.svg --out run-chart.csv"
    "sweep --k1 0.1:0.5:0.1 --alpha 0.2,0.4 --seeds 1..3 --steps 2000 --jobs 3 --out sweep-grid.csv"
    "sweep --growth 1.5:2.5:0.25 --init uniform --steps 3000 --jobs 2 --out sweep-uniform.csv"
    "sweep --k1 0.1:0.5:0.1 --seeds 1..4 --steps 1500 --shard 1/3 --out shard-1.csv"
    "sweep --k1 0.1:0.5:0.1 --seeds 1..4 --steps 1500 --shard 2/3 --out shard-2.csv"
    "sweep --k1 0.1:0.5:0.1 --seeds 1..4 --steps 1500 --shard 3/3 --out shard-3.csv"
    "merge shard-3.csv shard-1.csv shard-2.csv --out merged.csv"
    "design saltelli --k1 0.05:0.7 --alpha 0.1:0.6 --n 16 --seed 5 --out saltelli.csv"
    "design morris --k1 0.05:1 --alpha 0.1:0.6 --growth 1.5:2.5 --n 6 --levels 4 --seed 3 --out morris.csv"
    "sweep --design saltelli.csv --seed 1 --steps 1500 --jobs 4 --out saltelli-sweep.csv"
    "sweep --design morris.csv --seeds 1..2 --steps 1500 --jobs 4 --out morris-sweep.csv"
    "analyze saltelli-sweep.csv --seed 1 --resamples 50 --out sobol-indices.csv"
    "analyze morris-sweep.csv --seed 2 --resamples 50 --faulted drop --out morris-indices.csv"
    "analyze saltelli-sweep.csv --seed 3 --resamples 20 --out - > sobol-stdout.csv"
    "sweep --k1 0.1:0.3:0.1 --seeds 1..2 --steps 1000 --jobs 2 > sweep-stdout.csv"
    "run --seed 3 --steps 2000 --every 50 --movie run-movie.gif --frame-every 250 --fps 10 --out run-movie.csv"
    "timeout -s INT 1 orlimar-sim sweep --k1 0.05:1:0.05 --seeds 1..60 --steps 30000 --jobs 2 --out resumed.csv"
    "sweep --k1 0.05:1:0.05 --seeds 1..60 --steps 30000 --jobs 2 --out resumed.csv --resume"
    "scan --k1 0.78:0.86:0.01 --steps 4000 --jobs 3 --out scan-plain.csv"
    "scan --k1 0.78:0.86:0.01 --steps 4000 --continue --down --out scan-down.csv"
    "scan --k1 0.80:0.86:0.02 --steps 4000 --refine 1e-2 --jobs 3 --out scan-refine.csv --plot scan-refine.svg"
    "sweep --k1 0.05:1:0.05 --alpha 0.05:0.6:0.05 --seeds 1..2 --steps 6000 --jobs 5 --out sweep-wide.csv"
    "sweep --k1 0.5:3:0.5 --growth 2,4,1e3 --seeds 1..3 --steps 3000 --jobs 3 --out sweep-faults.csv"
    "basins --k1 0.8,0.84,0.9 --starts 12 --jobs 3 --out basins.csv"
    "basins --k1 0.8,0.84,0.9 --starts 12 --shard 1/2 --out basins-1.csv"
    "basins --k1 0.8,0.84,0.9 --starts 12 --shard 2/2 --out basins-2.csv"
    "merge basins-2.csv basins-1.csv --out basins-merged.csv"
)

run_all() {
    local binary=$1 folder=$2
    rm -rf "$folder"
    mkdir -p "$folder/bin"
    # A link keeps the binary beside its chart exporter, which it loads from its own folder.
    ln -s "$binary" "$folder/bin/orlimar-sim"
    (
        cd "$folder"
        export PATH="$folder/bin:$PATH"
        for command in "${commands[@]}"; do
            [[ $command == timeout* ]] || command="orlimar-sim $command"
            [[ $command == *">"* ]] || command+=" > /dev/null"
            local status=0
            eval "$command" 2>> stderr.txt || status=$?
            if [[ $status != 0 ]]; then
                echo "$(basename "$folder"): exit status $status of: $command" >&2
            fi
        done
    )
}

run_all "$old" "$work/old"
run_all "$new" "$work/new"

# A sidecar without the keys that differ between any two runs.
strip_sidecar() {
    python3 -c '
import json, sys
record = json.load(open(sys.argv[1]), object_pairs_hook=lambda pairs: dict(pairs))
for key in ("host", "started", "finished"):
    record.pop(key, None)
print(json.dumps(record, indent=2))' "$1"
}

status=0
files=0
cd "$work"
for path in $( (cd old && find . -type f ! -name stderr.txt; cd ../new && find . -type f ! -name stderr.txt) | sort -u); do
    files=$((files + 1))
    if [[ ! -f old/$path || ! -f new/$path ]]; then
        echo "only in $( [[ -f old/$path ]] && echo old || echo new ): $path"
        status=1
    elif [[ $path == *.json ]]; then
        if ! diff <(strip_sidecar "old/$path") <(strip_sidecar "new/$path") > /dev/null; then
            echo "sidecar differs: $path"
            # diff's status and head's early close must not end the script before the summary.
            diff <(strip_sidecar "old/$path") <(strip_sidecar "new/$path") | head -20 || true
            status=1
        fi
    elif ! cmp -s "old/$path" "new/$path"; then
        echo "differs: $path"
        status=1
    fi
done
if ! diff -q old/stderr.txt new/stderr.txt > /dev/null; then
    echo "the messages on standard error differ:"
    diff old/stderr.txt new/stderr.txt || true
fi
echo "$files files compared in $work/old and $work/new: $([[ $status == 0 ]] && echo "all identical" || echo "DIFFERENCES")"
exit "$status"

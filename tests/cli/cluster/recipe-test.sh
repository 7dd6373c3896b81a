#!/usr/bin/env bash
# Runs the manual's cluster recipes for real and checks that the merged shards are byte for byte
# the sweep run in one process, also after one shard was killed part-way and resumed.
#   recipe-test.sh slurm    SIM MANUAL   a one-node Slurm cluster (see local-slurm.sh), job array
#   recipe-test.sh parallel SIM MANUAL   GNU parallel on this machine, with --joblog and --retry-failed
# The recipes are taken from the manual (docs/cluster.md) and only made smaller: fewer tasks and a
# smaller grid.
set -euo pipefail

mode=$1
sim=$(realpath "$2")
readme=$(realpath "$3")
here=$(dirname "$(realpath "$0")")

# Small enough for a test, slow enough (a few seconds a shard) to kill a shard part-way.
grid='--k1 0.05:1.0:0.05 --alpha 0.1,0.3 --seeds 1..24 --steps 39001'

work=$(mktemp -d "${TMPDIR:-/tmp}/orlimar-$mode.XXXXXX")
started=()  # processes this script started in the background, stopped by id at the end
cleanup() {
    local status=$? pid
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    [[ $mode == slurm ]] && slurm_stop
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "recipe-test: $*" >&2
    exit 1
}

# The manual's bash code block containing `marker`.
block() {
    awk -v marker="$1" '
        /^```bash$/ { inside = 1; text = ""; next }
        /^```$/ && inside { inside = 0; if (index(text, marker)) { printf "%s", text; exit } }
        inside { text = text $0 "\n" }' "$readme"
}

# `text` with `old` replaced by `new`; fails when the manual no longer has `old`.
swap() {
    local text=$1 old=$2 new=$3
    [[ $text == *"$old"* ]] || fail "the manual's recipe no longer contains '$old'"
    printf '%s' "${text//"$old"/"$new"}"
}

# Waits until FILE has more than `lines` lines; fails after a minute.
await_lines() {
    local file=$1 lines=$2
    for _ in $(seq 600); do
        if [[ -f $file ]] && (($(wc -l <"$file") > lines)); then
            return 0
        fi
        sleep 0.1
    done
    fail "$file did not get more than $lines lines"
}

# The ids of `pid` and of all processes below it.
descendants() {
    local pid=$1 child
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
        descendants "$child"
    done
}

# Checks that part-$shard's run was cut short: rows kept in its .partial, no finished file.
check_interrupted() {
    local part=$1
    [[ ! -e $part ]] || fail "$part was finished before it could be interrupted"
    [[ -f $part.partial ]] || fail "$part.partial is missing after the interruption"
    echo "recipe-test: $part.partial kept $(($(wc -l <"$part.partial") - 1)) rows"
}

export PATH="$(dirname "$sim"):$PATH"
cd "$work"
# shellcheck disable=SC2086
orlimar-sim sweep $grid --jobs 2 --out whole.csv

case $mode in
slurm)
    source "$here/local-slurm.sh"
    slurm_start "$work/cluster" || fail "the Slurm daemons did not start (their logs are above)"

    script=$(block '#SBATCH --array')
    script=$(swap "$script" '--array=1-20' '--array=1-4')
    script=$(swap "$script" 'N=20' 'N=4')
    script=$(swap "$script" '--cpus-per-task=8' '--cpus-per-task=1')
    script=$(swap "$script" '--k1 0.05:1.0:0.05 --alpha 0.1:0.6:0.05 --seeds 1..100 --steps 39001' "$grid")
    submit=$(block 'sbatch --wait sweep.sh')
    printf '%s\n' "$script" >sweep.sh

    # The recipe as written: every task, then the merge.
    mkdir whole-run && cp sweep.sh whole-run/ && cd whole-run
    timeout 600 sbatch --wait sweep.sh || fail "a task of the job array failed: $(cat slurm-*.out)"
    eval "$(grep '^orlimar-sim merge' <<<"$submit")"
    cmp sweep.csv ../whole.csv || fail "the merged shards differ from the sweep in one process"
    orlimar-sim verify sweep.csv --rows 20
    cd ..

    # Task 2 killed part-way, as a node failure would; submitting that task again resumes it.
    mkdir killed-run && cp sweep.sh killed-run/ && cd killed-run
    timeout 600 sbatch --wait --parsable sweep.sh >job.txt 2>&1 &
    started+=($!)
    await_lines job.txt 0
    job=$(head -n 1 job.txt)
    await_lines part-002.csv.partial 2
    scancel --full --signal=KILL "${job}_2"
    wait "${started[-1]}" && fail "the job array succeeded although task 2 was killed"
    check_interrupted part-002.csv
    resubmit=$(grep '^sbatch --wait --array=' <<<"$submit")
    timeout 600 bash -c "${resubmit/--array=7/--array=2}" || fail "the resubmitted task failed"
    eval "$(grep '^orlimar-sim merge' <<<"$submit")"
    cmp sweep.csv ../whole.csv || fail "the resumed and merged shards differ from the sweep in one process"
    ;;
parallel)
    recipe=$(block 'parallel --retry-failed')
    recipe=$(swap "$recipe" 'N=16' 'N=4')
    recipe=$(swap "$recipe" '-j 4' '-j 2')
    recipe=$(swap "$recipe" '--jobs 2' '--jobs 1')
    recipe=$(swap "$recipe" '--k1 0.05:1.0:0.05 --seeds 1..100' "$grid")
    first=$(sed -n '/^N=/,/[^\\]$/p' <<<"$recipe" | sed -n '/^seq/,$p')
    retry=$(grep '^parallel --retry-failed' <<<"$recipe")
    merge=$(grep '^orlimar-sim merge' <<<"$recipe")
    N=4
    export N

    # Shard 2 stopped part-way (SIGTERM, as a scheduler would): parallel logs it as failed.
    bash -c "N=4; $first" &
    started+=($!)
    await_lines part-2.csv.partial 2
    victim=""
    for pid in $(descendants "${started[-1]}"); do
        if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- '--shard 2/4 '; then
            victim=$pid
        fi
    done
    [[ -n $victim ]] || fail "no process of shard 2 found"
    kill -TERM "$victim"
    wait "${started[-1]}" && fail "parallel succeeded although shard 2 was stopped"
    check_interrupted part-2.csv
    timeout 600 bash -c "$retry" || fail "--retry-failed did not complete the sweep: $(cat sweep.joblog)"
    eval "$merge"
    cmp sweep.csv whole.csv || fail "the resumed and merged shards differ from the sweep in one process"
    ;;
*)
    fail "unknown mode '$mode'"
    ;;
esac
echo "recipe-test: $mode: the merged shards are the sweep, byte for byte"

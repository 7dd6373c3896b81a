#!/usr/bin/env bash
# The same bits on other processors: runs, grid sweeps, design sweeps and their analysis, and the
# homogeneous state's modes, made by orlimar-sim on this machine and under qemu's user-mode
# emulation of a Haswell (AVX2 and FMA, no AVX-512) and of a Nehalem (no AVX, no FMA), must be
# byte-identical. The kernels' clones and the
# C library's maths pick their code by processor; the results must not depend on the choice.
#   same_bits.sh BIN_DIR CPU_FEATURES
set -euo pipefail
bin=$1
features=$2
sim=$bin/orlimar-sim
qemu=$(command -v qemu-x86_64 || true)
if [[ -z $qemu ]]; then
    echo "same_bits: qemu-x86_64 is missing (scripts/install-deps.sh tests installs qemu-user)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each emulated processor must hide what it lacks, or the leg would prove nothing.
expect_features() {
    local cpu=$1 want=$2 got
    got=$("$qemu" -cpu "$cpu" "$features" 2>/dev/null)
    if [[ $got != "$want" ]]; then
        echo "same_bits: -cpu $cpu reports '$got', expected '$want'" >&2
        exit 1
    fi
}
expect_features Nehalem "avx=0 fma=0 avx2=0 avx512f=0"
expect_features Haswell "avx=1 fma=1 avx2=1 avx512f=0"
echo "native: $("$features")"

# Starting shares: everything in cell 0 (each weight shows as it is), and tiny populations beside
# large ones (the tail kernel where subnormals are slow, the ordinary one elsewhere).
printf '1\n%.0s' 1 >"$work/one-cell.txt"
for _ in $(seq 23); do echo 0; done >>"$work/one-cell.txt"
{
    echo 0.5
    for _ in 1 2 3 4 5; do printf '1e-300\n3e-310\n5e-324\n2.5e-250\n'; done
    printf '0.25\n1e-200\n0.125\n'
} >"$work/tiny.txt"

# One set of outputs into folder $1, with $2... as the command prefix (empty: native).
outputs() {
    local dir=$work/$1
    shift
    mkdir -p "$dir"
    (
        cd "$dir"
        "$@" "$sim" run --seed 3 --k1 0.4 --alpha 0.3 --steps 3000 --every 1 --detail --out run.csv
        "$@" "$sim" run --init "$work/one-cell.txt" --k1 1 --k2 1 --alpha 0.028 --beta 0.123 \
            --steps 1 --every 1 --detail --out one-cell.csv
        "$@" "$sim" run --init "$work/tiny.txt" --steps 300 --every 1 --detail --out tiny.csv
        "$@" "$sim" run --seed 1 --alpha 360 --beta 371.5 --steps 50 --every 1 --detail \
            --out subnormal-weights.csv
        "$@" "$sim" run --seed 5 --alpha 0.101 --beta 0.031 --steps 4000 --every 500 \
            --chart chart.svg --out chart-run.csv
        "$@" "$sim" sweep --k1 0.1:1:0.1 --alpha 0.05:0.6:0.05 --seeds 1..2 --steps 2000 \
            --jobs 4 --out sweep.csv
        "$@" "$sim" design saltelli --alpha 0.02:0.6 --beta 0.01:0.2 --n 16 --seed 7 \
            --out design.csv
        "$@" "$sim" sweep --design design.csv --seeds 1..2 --steps 3000 --jobs 4 --out design-sweep.csv
        "$@" "$sim" analyze design-sweep.csv --seed 1 --resamples 50 --out indices.csv >/dev/null
        "$@" "$sim" modes --k1 0.02:0.4:0.02 --alpha 0.1:0.5:0.05 --jobs 3 --out modes.csv
    ) 2>"$dir/errors.txt" || {
        echo "same_bits: the outputs under '${*:-native}' failed:" >&2
        cat "$dir/errors.txt" >&2
        exit 1
    }
}

outputs native
outputs haswell "$qemu" -cpu Haswell
outputs nehalem "$qemu" -cpu Nehalem

failed=0
for file in "$work"/native/*.csv "$work"/native/*.svg; do
    name=$(basename "$file")
    for cpu in haswell nehalem; do
        if ! cmp -s "$file" "$work/$cpu/$name"; then
            echo "same_bits: $name differs on the emulated $cpu" >&2
            failed=1
        fi
    done
done
[[ $failed -eq 0 ]] || exit 1
echo "same_bits: $(ls "$work"/native/*.csv "$work"/native/*.svg | wc -l) outputs byte-identical natively, on Haswell and on Nehalem"

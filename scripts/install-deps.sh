#!/usr/bin/env bash
# Installs the Debian 12 packages of the named groups; without a group name, of every group.
#   scripts/install-deps.sh build            what orlimar, orlimar-sim and the chart exporter need
#   scripts/install-deps.sh build tests ...  and what the tests need, and so on
#   scripts/install-deps.sh --list           every group and its packages
# The groups are listed here and nowhere else: the documentation points to this file.
# Quick and silent when everything is already there; uses apt-get as root, sudo otherwise,
# and prints the exact command when neither is possible.
set -euo pipefail

declare -A groups=(
    # The two programs and the chart exporter: compiler, CMake, Qt, the libraries they link
    # (GNU MPFR for the correctly rounded maths, Eigen for the dynamics' eigenvalues).
    # help2man makes the man pages from the programs' --help (without it they are left out).
    [build]="build-essential cmake make pkg-config qt6-base-dev qt6-svg-dev libgl-dev
             libcli11-dev nlohmann-json3-dev nettle-dev libgif-dev libmpfr-dev libeigen3-dev
             help2man"
    # The test suite: Google Test, the reference in Python, the window in a real X server,
    # the exporter's pictures in their font, the formatting check, the citation file's YAML,
    # older processors emulated by qemu's user mode for the same-bits leg, and the window read by
    # a screen reader's client (a private D-Bus session, the AT-SPI bus, pyatspi).
    [tests]="googletest libgtest-dev libgmock-dev python3 xvfb x11-utils imagemagick xdotool
             fonts-dejavu-core clang-format python3-yaml qemu-user dbus-daemon dbus-bin
             at-spi2-core python3-pyatspi gir1.2-atspi-2.0"
    # The cluster recipes: a one-node Slurm cluster (ss finds it free ports) and GNU parallel.
    [cluster]="slurm-wlm munge iproute2 parallel"
    # The libFuzzer targets.
    [fuzz]="clang libclang-rt-14-dev"
    # The benchmarks: Google Benchmark, the window in Xvfb, peak memory by GNU time.
    [bench]="libbenchmark-dev xvfb time"
    # The Python module and its tests; pip, venv, setuptools, wheel and build install it from the
    # checkout (pip install --no-build-isolation .) or make a wheel, offline.
    [python]="python3-dev pybind11-dev python3-numpy python3-pytest python3-pandas
              python3-pip python3-venv python3-setuptools python3-wheel python3-build"
)
order=(build tests cluster fuzz bench python)

# The packages of one group, added to $packages.
add_group() {
    local list=()
    read -r -d '' -a list <<<"${groups[$1]}" || true  # every line of it: -d '' reads to the end
    packages+=("${list[@]}")
}

if [[ ${1-} == --list ]]; then
    for g in "${order[@]}"; do
        echo "$g:" ${groups[$g]}
    done
    exit 0
fi

names=("$@")
[[ ${#names[@]} -eq 0 ]] && names=(all)
packages=()
for name in "${names[@]}"; do
    if [[ $name == all ]]; then
        for g in "${order[@]}"; do add_group "$g"; done
    elif [[ -v "groups[$name]" ]]; then
        add_group "$name"
    else
        echo "install-deps.sh: unknown group '$name' (groups: ${order[*]}, all)" >&2
        exit 2
    fi
done

missing=()
declare -A seen=()
for p in "${packages[@]}"; do
    [[ -v "seen[$p]" ]] && continue
    seen[$p]=1
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    runner=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    runner=(sudo)
else
    echo "Cannot install packages without root. Please run:" >&2
    echo "  sudo apt-get update && sudo ${cmd[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${runner[@]}" apt-get update -qq
"${runner[@]}" "${cmd[@]}"

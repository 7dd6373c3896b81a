#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmarks need.
# Quick and silent when everything is already there; uses apt-get as root, sudo otherwise,
# and prints the exact command when neither is possible.
set -euo pipefail

packages=(
    build-essential cmake make pkg-config python3
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev
    slurm-wlm munge parallel iproute2
    qt6-base-dev qt6-svg-dev libgl-dev
    xvfb x11-utils x11-apps imagemagick xdotool fonts-dejavu-core
    clang libclang-rt-14-dev clang-format time
    python3-dev pybind11-dev python3-numpy python3-pytest python3-pandas
)

missing=()
for p in "${packages[@]}"; do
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

#!/usr/bin/env bash
# Fails when a C++ source file differs from what clang-format makes of it. In a git checkout the
# files are the tracked ones; in an unpacked tree without git, every C++ file except those in build
# trees (folders holding a CMakeCache.txt) and hidden folders.
set -euo pipefail
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.h' '*.cpp')
else
    skip=(-path '*/.*')
    while IFS= read -r cache; do
        skip+=(-o -path "$(dirname "$cache")")
    done < <(find . -name CMakeCache.txt -not -path '*/.*')
    mapfile -t files < <(find . \( "${skip[@]}" \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print)
fi
[[ ${#files[@]} -eq 0 ]] && exit 0
printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror

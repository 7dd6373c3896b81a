#!/usr/bin/env bash
# Installs the module as a user would, offline: a fresh virtual environment that sees Debian's
# packages, `pip install --no-build-isolation` of a copy of the checkout, an import from / that
# gives the project's version; then `python -m build --no-isolation --wheel` of the same copy.
#   pip-install.sh PYTHON SOURCE_DIR VERSION
set -euo pipefail
python=$1 source=$(realpath "$2") version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "pip-install: $*" >&2
    exit 1
}

# A copy without build trees, as a fresh clone or an unpacked release has it.
mkdir "$work/src"
tar -C "$source" --exclude=./build --exclude='./build-*' --exclude=./.git --exclude=./dist \
    -cf - . | tar -C "$work/src" -xf -

export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PYTHONDONTWRITEBYTECODE=1
"$python" -m venv --system-site-packages "$work/env"
"$work/env/bin/pip" install --no-build-isolation "$work/src" >"$work/pip.log" 2>&1 ||
    { tail -n 30 "$work/pip.log" >&2; fail "pip install failed"; }

got=$(cd / && "$work/env/bin/python" -c 'import orlimar; print(orlimar.__version__)')
[[ $got == "$version" ]] || fail "orlimar.__version__ is '$got', not '$version'"
(cd / && "$work/env/bin/python" -c '
import orlimar
run = orlimar.run(init="uniform", steps=1, every=1)
assert run.populations[1][0] == 0.01945889578743369, run.populations[1][0]
') || fail "the installed module does not run"
[[ -f $(cd / && "$work/env/bin/python" -c 'import orlimar, pathlib
print(pathlib.Path(orlimar.__file__).with_name("orlimar.pyi"))') ]] ||
    fail "the type stub is not installed beside the module"

# The wheel reuses the CMake build the install made.
(cd "$work/src" && "$python" -m build --no-isolation --wheel --outdir "$work/dist") \
    >"$work/build.log" 2>&1 || { tail -n 30 "$work/build.log" >&2; fail "python -m build failed"; }
wheel=("$work"/dist/orlimar-"$version"-*.whl)
[[ -f ${wheel[0]} ]] || fail "no wheel orlimar-$version-*.whl"
"$python" - "${wheel[0]}" <<'PY' || fail "the wheel lacks the module or its stub"
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
assert any(n.startswith("orlimar.") and n.endswith(".so") for n in names), names
assert "orlimar.pyi" in names, names
PY
echo "pip-install: orlimar $version installed, imported from /, wheel $(basename "${wheel[0]}")"

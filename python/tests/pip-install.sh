#!/usr/bin/env bash
# Installs the module as docs/python.md says, offline, whichever python3 comes first on PATH: a
# fresh virtual environment made by Debian's /usr/bin/python3 that sees Debian's packages,
# `env/bin/pip install --no-build-isolation .` in a copy of the checkout, an import from / that
# gives the project's version; then `/usr/bin/python3 -m build --no-isolation --wheel` of the same
# copy. An environment without the wheel package is refused with the message that names the
# documented install.
#   pip-install.sh SOURCE_DIR VERSION
set -euo pipefail
source=$(realpath "$1") version=$2
python=/usr/bin/python3
if [[ ! -x $python ]]; then
    echo "pip-install: no $python (Debian's interpreter, which the documented install names)"
    exit 77
fi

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
(cd "$work/src" && "$python" -m venv --system-site-packages env &&
    env/bin/pip install --no-build-isolation .) >"$work/pip.log" 2>&1 ||
    { tail -n 30 "$work/pip.log" >&2; fail "pip install failed"; }

got=$(cd / && "$work/src/env/bin/python" -c 'import orlimar; print(orlimar.__version__)')
[[ $got == "$version" ]] || fail "orlimar.__version__ is '$got', not '$version'"
(cd / && "$work/src/env/bin/python" -c '
import orlimar
run = orlimar.run(init="uniform", steps=1, every=1)
assert run.populations[1][0] == 0.01945889578743369, run.populations[1][0]
') || fail "the installed module does not run"
[[ -f $(cd / && "$work/src/env/bin/python" -c 'import orlimar, pathlib
print(pathlib.Path(orlimar.__file__).with_name("orlimar.pyi"))') ]] ||
    fail "the type stub is not installed beside the module"

# An environment that does not see Debian's packages has no wheel package: the build says so
# before it starts, and names the install that works.
"$python" -m venv "$work/bare"
if "$work/bare/bin/python" -c 'import setuptools' 2>/dev/null; then
    (cd "$work/src" && "$work/bare/bin/pip" install --no-build-isolation .) >"$work/bare.log" 2>&1 &&
        fail "pip install in an environment without the wheel package succeeded"
    grep -qF "it has no 'wheel' package, which pip needs to make the package." "$work/bare.log" &&
        grep -qF "install into an environment made from it: $python -m venv" "$work/bare.log" ||
        { tail -n 30 "$work/bare.log" >&2; fail "pip install without wheel did not say why"; }
fi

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

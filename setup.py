"""Builds the Python module `orlimar` with the project's CMake build, for pip and `python -m build`.

The extension is the CMake target orlimar_python, configured with only what it needs (no tests, no
benchmarks) in a build folder of its own under build/python-package/, which later installs reuse.
The version is the one CMakeLists.txt gives the project, so orlimar.__version__ and the package's
version are one number. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: every CPU).

What the build needs and the interpreter may lack (the wheel package, NumPy, Python's headers,
pybind11, CMake) is checked before the build and named, with the install that has it all.
"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent

# The install docs/python.md gives: Debian's interpreter, whose packages the environment sees.
DOCUMENTED = ("/usr/bin/python3 -m venv --system-site-packages env && "
              "env/bin/pip install --no-build-isolation .")


def refuse(missing):
    """Ends the build with what is missing and the install that has it (pip shows this text)."""
    raise SystemExit(
        f"orlimar: cannot build for {sys.executable}: {missing}. Debian's own interpreter has "
        "everything once `bash scripts/install-deps.sh python` has run; install into an "
        f"environment made from it: {DOCUMENTED} (see docs/python.md)")


def isolated_build():
    # pip's build isolation puts its own temporary environment first on sys.path; there pip
    # installs what [build-system] requires and, after the build, NumPy.
    return any("pip-build-env-" in entry for entry in sys.path)


def check_interpreter():
    has_wheel = (importlib.util.find_spec("wheel") is not None
                 or importlib.util.find_spec("setuptools.command.bdist_wheel") is not None)
    if not has_wheel:
        refuse("it has no 'wheel' package, which pip needs to make the package")
    if not isolated_build() and importlib.util.find_spec("numpy") is None:
        refuse("it has no NumPy, which the module returns its results in and an install "
               "without build isolation cannot fetch")
    if shutil.which("cmake") is None:
        refuse("there is no cmake on PATH")


def project_version():
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(orlimar VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = SOURCE / "build" / "python-package" / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        (build / "python" / "orlimar.pyi").unlink(missing_ok=True)  # from an earlier interpreter
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DORLIMAR_BENCH=OFF", "-DORLIMAR_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 1)]
        built = build / "python"
        # The module's folder is configured only when CMake found its headers and pybind11.
        if not (built / "orlimar.pyi").exists():
            refuse("CMake found no Python headers or no pybind11 for it (python3-dev and "
                   "pybind11-dev for Debian's interpreter)")
        subprocess.run(["cmake", "--build", str(build), "--target", "orlimar_python", *jobs],
                       check=True)
        module = next(built.glob("orlimar*.so"), None)
        if module is None:
            raise RuntimeError("the CMake build made no module")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(built / "orlimar.pyi", target.parent / "orlimar.pyi")


check_interpreter()
setup(
    version=project_version(),
    packages=[],
    py_modules=[],
    ext_modules=[CMakeExtension("orlimar")],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": "build/python-package"},
             "egg_info": {"egg_base": "build/python-package"}},
    zip_safe=False,
)

"""Builds the Python module `orlimar` with the project's CMake build, for pip and `python -m build`.

The extension is the CMake target orlimar_python, configured with only what it needs (no tests, no
benchmarks) in a build folder of its own under build/python-package/, which later installs reuse.
The version is the one CMakeLists.txt gives the project, so orlimar.__version__ and the package's
version are one number. CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (default: every CPU).
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = Path(__file__).resolve().parent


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
        subprocess.run(["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DORLIMAR_BENCH=OFF", "-DORLIMAR_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = [] if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") else ["-j", str(os.cpu_count() or 1)]
        subprocess.run(["cmake", "--build", str(build), "--target", "orlimar_python", *jobs],
                       check=True)
        built = build / "python"
        module = next(built.glob("orlimar*.so"), None)
        if module is None:
            raise RuntimeError("the CMake build made no module: are python3-dev and pybind11-dev "
                               "installed? (scripts/install-deps.sh python)")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(module, target)
        shutil.copyfile(built / "orlimar.pyi", target.parent / "orlimar.pyi")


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

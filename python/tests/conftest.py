import csv
import io
import os
import subprocess
from pathlib import Path

import numpy as np
import orlimar
import pytest


@pytest.fixture(scope="session")
def sim():
    """Runs orlimar-sim with the given arguments and standard input; returns (exit status,
    stdout, stderr)."""
    program = os.environ.get("ORLIMAR_SIM") or str(
        Path(orlimar.__file__).resolve().parent.parent / "bin" / "orlimar-sim")

    def call(*args, stdin=""):
        done = subprocess.run([program, *map(str, args)], input=stdin, capture_output=True,
                              text=True, timeout=300)
        return done.returncode, done.stdout, done.stderr

    return call


def read_csv(text):
    """The CSV as a header and a list of rows of cells (text)."""
    rows = list(csv.reader(io.StringIO(text)))
    return rows[0], rows[1:]


def real_column(rows, index):
    # float() reads the shortest round-trip form back to the very same double.
    return np.array([float(row[index]) for row in rows], dtype=np.float64)


def same_bits(a, b):
    a = np.ascontiguousarray(a, dtype=np.float64)
    b = np.ascontiguousarray(b, dtype=np.float64)
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))

import io
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import orlimar
import pytest
from conftest import read_csv, same_bits

# A grid with runs that end normally and runs that fault at different steps.
GRID = {"k1": [0.2, 1.0, 10.0], "k2": (0.0, 1.0), "growth": np.array([2.0, 50.0])}
GRID_ARGS = ["--k1", "0.2,1,10", "--k2", "0,1", "--growth", "2,50"]


def cli_columns(text):
    header, rows = read_csv(text)
    return header, {name: [row[i] for row in rows] for i, name in enumerate(header)}


def assert_same_table(result, header, columns):
    assert list(result) == header
    for name, cells in columns.items():
        values = result[name]
        assert len(values) == len(cells), name
        if name == "status":
            assert values.tolist() == cells
        elif "" in cells:
            # An empty cell (no seed, not settled) reads as NaN, its column as floats.
            assert values.dtype == np.float64
            assert np.isnan(values).tolist() == [c == "" for c in cells], name
            assert [int(v) for v, c in zip(values, cells) if c] == [int(c) for c in cells if c]
        elif values.dtype.kind in "iu":
            assert values.tolist() == [int(c) for c in cells], name
        else:
            assert same_bits(values, [float(c) for c in cells]), name


@pytest.mark.parametrize("kwargs, args", [
    ({**GRID, "seeds": range(3, 6), "jobs": 3}, GRID_ARGS + ["--seeds", "3..5", "--jobs", 3]),
    ({**GRID, "seeds": 9, "jobs": 1}, GRID_ARGS + ["--seed", 9, "--jobs", 1]),
    ({"growth": [1.5, 2.5], "init": "uniform"}, ["--growth", "1.5,2.5", "--init", "uniform"]),
    # Some runs settle, some do not: settled and period are partly empty.
    ({"k1": [0.0, 0.2], "k2": 0.0, "growth": [1.0, 2.0], "seeds": range(1, 3)},
     ["--k1", "0,0.2", "--k2", "0", "--growth", "1,2", "--seeds", "1..2"]),
])
def test_sweep_gives_the_runners_table(sim, kwargs, args):
    result = orlimar.sweep(**kwargs, steps=300)
    status, out, _ = sim("sweep", *args, "--steps", 300)
    assert status == 0
    header, columns = cli_columns(out)
    assert_same_table(result, header, columns)


def test_sweep_statuses_include_faults():
    result = orlimar.sweep(**GRID, seeds=1, steps=300)
    assert set(result["status"]) > {"ok"}
    assert result["steps"].dtype == np.int64 and result["peaks"].dtype == np.int64


def test_pandas_reads_the_same_table(sim):
    pandas = pytest.importorskip("pandas")
    result = orlimar.sweep(**GRID, seeds=range(1, 3), steps=200, jobs=2)
    _, out, _ = sim("sweep", *GRID_ARGS, "--seeds", "1..2", "--steps", 200)
    table = pandas.read_csv(io.StringIO(out), float_precision="round_trip")
    pandas.testing.assert_frame_equal(pandas.DataFrame(result), table, check_dtype=False,
                                      check_exact=True)


def test_columns_outlive_the_call():
    result = orlimar.sweep(k1=[0.1, 0.2], seeds=range(1, 4), steps=100)
    p0 = result["p0"]
    expected = p0.copy()
    del result
    assert np.array_equal(p0, expected)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"k1": []}, ValueError, "k1"),
    ({"k1": "0.1,0.2"}, TypeError, "k1"),
    ({"k2": [0.1, float("nan")]}, ValueError, r"k2\[1\]"),
    ({"alpha": [[0.1, 0.2]]}, TypeError, r"alpha\[0\]"),
    ({"beta": np.array([0.1, np.inf])}, ValueError, r"beta\[1\]"),
    ({"seeds": range(5, 1)}, ValueError, "seeds"),
    ({"seeds": range(1, 10, 2)}, ValueError, "seeds"),
    ({"seeds": [1, 2]}, TypeError, "seeds"),
    ({"seeds": -1}, ValueError, "seeds"),
    ({"seeds": range(1, 3), "init": "uniform"}, ValueError, "seeds"),
    ({"init": [1.0] * 3}, ValueError, "init"),
    ({"jobs": 0}, ValueError, "jobs"),
    ({"steps": -5}, ValueError, "steps"),
    ({"seeds": range(0, 2**64), "k1": [0.1, 0.2]}, ValueError, "sweep"),
])
def test_bad_arguments_name_the_argument(kwargs, error, text):
    with pytest.raises(error, match="^" + text):
        orlimar.sweep(**{"steps": 10, **kwargs})


# Settled runs finish at once whatever `steps` asks, so the first two calls take a growth whose runs
# never settle (chaos): 10**15 steps cannot end within seconds on any processor. The sweep asks for
# more jobs than most machines have; both results fit in memory. The last two take their time after
# a run of ten steps, in the Lyapunov exponent's steps.
LONG_CALLS = {
    "sweep": "orlimar.sweep(k1=[0.1, 0.2, 0.3], growth=3.9, seeds=range(1, 101), steps=10**15, "
             "jobs=64)",
    "run": "orlimar.run(growth=3.9, seed=1, steps=10**15, every=10**12)",
    "run lyapunov": "orlimar.run(seed=1, steps=10, lyapunov=10**18)",
    "scan lyapunov": "orlimar.scan(k1=[0.1, 0.2], steps=10, lyapunov=10**18, jobs=1)",
}


@pytest.mark.parametrize("call", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_stops_a_long_call(call):
    script = textwrap.dedent(f"""
        import sys, orlimar
        print("started", flush=True)
        try:
            {call}
        except KeyboardInterrupt:
            print("interrupted", flush=True)
            sys.exit(0)
        sys.exit(1)
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    try:
        assert child.stdout.readline() == "started\n"
        # Let the call get inside the model, where only the module itself can notice the signal.
        time.sleep(1)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
    assert out == "interrupted\n"
    assert child.returncode == 0


DESIGN = {"k1": [0.1, 0.35, 0.6], "alpha": [0.2, 0.45, 0.3]}
DESIGN_ROWS = [[0.1, 1.0, 0.2, 0.05, 2.0], [0.35, 1.0, 0.45, 0.05, 2.5]]


@pytest.mark.parametrize("design, file_text", [
    (DESIGN, "k1,alpha\n0.1,0.2\n0.35,0.45\n0.6,0.3\n"),
    (np.array(DESIGN_ROWS), "k1,k2,alpha,beta,growth\n0.1,1,0.2,0.05,2\n0.35,1,0.45,0.05,2.5\n"),
])
def test_design_sweep_gives_the_runners_table(sim, tmp_path, design, file_text):
    path = tmp_path / "design.csv"
    path.write_text(file_text)
    result = orlimar.sweep(design=design, seeds=range(1, 3), steps=300, jobs=2)
    status, out, err = sim("sweep", "--design", path, "--seeds", "1..2", "--steps", 300)
    assert status == 0, err
    header, columns = cli_columns(out)
    assert header[0] == "point"
    assert_same_table(result, header, columns)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"design": {"x": [1.0]}}, ValueError, "design: unknown column 'x'"),
    ({"design": {"k1": [0.1, 0.2], "alpha": [0.3]}}, ValueError, "same number of points"),
    ({"design": np.zeros((2, 3))}, ValueError, "5 columns"),
    ({"design": {"k1": [float("nan")]}}, ValueError, "design['k1'][0]: must be finite"),
    ({"design": np.full((1, 5), np.inf)}, ValueError, "must be finite"),
    ({"design": {}}, ValueError, "at least one column"),
    ({"design": "abc"}, TypeError, "design: expected a 2-D array or a mapping"),
    ({"design": {"k1": [0.1]}, "k1": 0.3}, ValueError, "k1: the design already sets k1"),
    ({"design": {"k1": [0.1]}, "alpha": [0.1, 0.2]}, ValueError,
     "alpha: a design sweep takes one value for alpha"),
    # A value given is refused even when it equals the default.
    ({"design": {"k1": [0.1]}, "k1": 0.2}, ValueError, "k1: the design already sets k1"),
    ({"design": {"k1": [0.1], "alpha": [0.2], "k1 ": [0.3]}}, ValueError, "unknown column"),
    ({"init": "uniform", "seeds": range(1, 21)}, ValueError, "seeds: cannot be given together"),
])
def test_bad_designs_are_refused(kwargs, error, text):
    with pytest.raises(error) as raised:
        orlimar.sweep(**kwargs, steps=10)
    assert text in str(raised.value)
    assert "--" not in str(raised.value)  # Python's names, not the command line's

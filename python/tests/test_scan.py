import io
import itertools

import numpy as np
import orlimar
import pytest

# A fixed point, a 2-cycle that has not settled bit for bit, a longer cycle and an overflow.
VALUES = [0.25, 0.835, 0.85, 0.9]


@pytest.mark.parametrize("kwargs, args", [
    ({"k1": VALUES, "jobs": 2}, ["--k1", "0.25,0.835,0.85,0.9", "--jobs", 2]),
    ({"k1": np.array(VALUES), "continuation": True, "down": True, "seed": 3},
     ["--k1", "0.25,0.835,0.85,0.9", "--continue", "--down", "--seed", 3]),
    ({"growth": (1.5, 3.5), "init": "uniform", "tail": 3, "lyapunov": 300},
     ["--growth", "1.5,3.5", "--init", "uniform", "--tail", 3, "--lyapunov", 300]),
])
def test_scan_gives_the_runners_table(sim, kwargs, args):
    pandas = pytest.importorskip("pandas")
    result = orlimar.scan(**kwargs, steps=9000)
    status, out, _ = sim("scan", *args, "--steps", 9000)
    assert status == 0
    table = pandas.read_csv(io.StringIO(out), float_precision="round_trip")
    assert list(result) == list(table.columns)
    # The parameters are reals even where every value is whole; the rest is typed as pandas
    # reads it.
    pandas.testing.assert_frame_equal(pandas.DataFrame(result), table, check_dtype=False,
                                      check_exact=True)
    for name in table.columns[5:]:
        assert result[name].dtype == table[name].dtype, name


@pytest.mark.parametrize("kwargs, error, message", [
    ({"k1": 0.3}, ValueError, "give the parameter to scan a sequence"),
    ({"k1": [0.3], "alpha": [0.2, 0.3]}, ValueError, "k1 and alpha: a scan follows one parameter"),
    ({"k1": [0.3], "down": True}, ValueError, "down: "),
    ({"k1": [0.3], "tail": 0}, ValueError, "tail: '0' must be at least 1"),
    ({"k1": [0.3], "lyapunov": 0}, ValueError, "lyapunov: '0' must be at least 1"),
    ({"k1": [0.3], "lyapunov": 2**63}, ValueError, "lyapunov: "),
    ({"k1": [0.3], "lyapunov": 10.0}, TypeError, "lyapunov"),
    ({"k1": [0.3], "seed": 1, "init": "uniform"}, ValueError, "seed: cannot be given"),
    ({"k1": [0.3], "continuation": 1}, TypeError, "continuation: expected True or False"),
    ({"k1": ["a"]}, TypeError, r"k1\[0\]: expected a real number"),
    ({"k1": [0.3], "init": itertools.repeat(0.04)}, ValueError,
     "init: expected 24 shares, got more"),
])
def test_bad_arguments_are_named(kwargs, error, message):
    with pytest.raises(error, match=message):
        orlimar.scan(**kwargs)

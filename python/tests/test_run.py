import gc
import json
import os
import re
import subprocess
import sys
import threading

import numpy as np
import orlimar
import pytest
from conftest import read_csv, real_column, same_bits

SHARES = [0.01 * (i % 5) + 0.02 for i in range(24)]


def cli_arguments(params, start, steps, every):
    args = []
    for name, value in params.items():
        args += [f"--{name}", repr(value)]
    if start == "uniform":
        args += ["--init", "uniform"]
    elif isinstance(start, int):
        args += ["--seed", start]
    return args + ["--steps", steps, "--every", every]


@pytest.mark.parametrize("params, start, steps, every", [
    ({}, 42, 3001, 1000),
    ({"k1": 0.25, "growth": 1.9}, "uniform", 2000, 300),
    ({"alpha": 0.5, "beta": 0.01}, 2**64 - 1, 7, 1),
    ({}, 7, 0, 1000),
    # Settles at once: the rows after it come from the repeating cycle.
    ({"k1": 0.0, "k2": 0.0, "growth": 1.0}, 5, 3001, 1000),
])
def test_run_gives_the_runners_bits(sim, params, start, steps, every):
    result = orlimar.run(**params, seed=start if isinstance(start, int) else None,
                         init=start if start == "uniform" else None, steps=steps, every=every,
                         detail=True)
    status, out, err = sim("run", *cli_arguments(params, start, steps, every), "--detail")
    assert status == 0
    header, rows = read_csv(out)
    assert list(result.steps) == [int(row[0]) for row in rows]
    assert result.steps.dtype == np.int64
    for prefix, array in [("p", result.populations), ("att", result.attraction),
                          ("rep", result.repulsion), ("pot", result.potential)]:
        first = header.index(prefix + "0")
        expected = np.stack([real_column(rows, first + i) for i in range(24)], axis=1)
        assert array.dtype == np.float64 and same_bits(array, expected), prefix
    first = header.index("color0")
    assert result.colors.dtype == np.int32
    assert result.colors.tolist() == [[int(c) for c in row[first:first + 24]] for row in rows]
    assert result.seed == (start if isinstance(start, int) else None)
    settled = re.search(r"settled at step (\d+) \(period (\d+), visible period (\d+)\)", err)
    assert (result.settled, result.period, result.visible_period) == \
        (tuple(map(int, settled.groups())) if settled else (None, None, None))


def test_perturb_gives_the_commands_bits(sim):
    # Two changes at one step apply in the order given; the run settles after the last.
    changes = [(0, 3, 0.5), (1500, 20, 0.0), (1500, 20, 0.125)]
    kwargs = {"k1": 0.4, "alpha": 0.35, "seed": 7, "steps": 30001, "every": 500}
    result = orlimar.run(**kwargs, perturb=changes)
    args = [a for step, cell, value in changes for a in ("--perturb", f"{step}:{cell}:{value!r}")]
    status, out, err = sim("run", "--k1", 0.4, "--alpha", 0.35, "--seed", 7, "--steps", 30001,
                           "--every", 500, *args)
    assert status == 0
    header, rows = read_csv(out)
    expected = np.stack([real_column(rows, 1 + i) for i in range(24)], axis=1)
    assert same_bits(result.populations, expected)
    assert result.populations[0][3] == 0.5 and result.populations[3][20] == 0.125
    settled = re.search(r"settled at step (\d+)", err)
    assert result.settled == int(settled.group(1)) and result.settled > 1500
    assert not same_bits(result.populations, orlimar.run(**kwargs).populations)


def test_init_takes_any_sequence_of_shares(sim, tmp_path):
    path = tmp_path / "shares.txt"
    path.write_text(" ".join(repr(s) for s in SHARES))
    _, out, _ = sim("run", "--init", path, "--steps", 500, "--every", 100)
    _, rows = read_csv(out)
    expected = np.stack([real_column(rows, 1 + i) for i in range(24)], axis=1)
    strided = np.array([SHARES, SHARES]).T[:, 1]
    for init in [SHARES, tuple(SHARES), np.array(SHARES), strided, (s for s in SHARES)]:
        result = orlimar.run(init=init, steps=500, every=100)
        assert same_bits(result.populations, expected)
        assert result.attraction is None and result.colors is None and result.seed is None


def test_clock_seed_is_reported_and_repeats_the_run():
    first = orlimar.run(steps=50, every=10)
    assert isinstance(first.seed, int)
    again = orlimar.run(seed=first.seed, steps=50, every=10)
    assert same_bits(first.populations, again.populations)


@pytest.mark.parametrize("kwargs, args, step", [
    # Overflow after 17 completed steps: the rows of steps 0, 5, 10 and 15 come before it.
    ({"k1": 1.0, "seed": 1, "every": 5}, ["--k1", "1", "--seed", "1", "--every", "5"], 18),
    ({"k2": 1e300, "seed": 1}, ["--k2", "1e300", "--seed", "1"], 1),
    # Shares too large for a colour value fault in the setup, before any row.
    ({"init": [1e300] * 24}, ["--init", "-"], 0),
])
def test_fault_carries_message_step_and_rows_before_it(sim, kwargs, args, step):
    with pytest.raises(orlimar.FloatingPointFault) as caught:
        orlimar.run(**kwargs, steps=100)
    fault = caught.value
    assert isinstance(fault, ArithmeticError)
    status, out, err = sim("run", *args, "--steps", 100, stdin=" ".join(["1e300"] * 24))
    assert status == 3
    # str(fault) is the model's message alone, as the CSV keeps it; the command line adds its
    # English.
    assert re.search(rf"step {fault.step}: {re.escape(str(fault))} \(.+\)$", err.strip()), err
    assert fault.step == step
    _, rows = read_csv(out)
    assert fault.result.steps.tolist() == [int(row[0]) for row in rows]
    expected = np.stack([real_column(rows, 1 + i) for i in range(24)], axis=1) if rows else \
        np.empty((0, 24))
    assert same_bits(fault.result.populations, expected)


@pytest.mark.parametrize("growth, visible_period", [("2", 1), ("3.5", 2)])
def test_stability_and_lyapunov_are_the_commands(sim, tmp_path, growth, visible_period):
    # A fixed point, and a cycle of period 4 that shows period 2: the numbers of the sidecar.
    result = orlimar.run(k1=0.5, growth=float(growth), seed=1, steps=20000, every=20000,
                         lyapunov=100000)
    csv = tmp_path / "run.csv"
    status, _, err = sim("run", "--seed", 1, "--k1", "0.5", "--growth", growth, "--steps", 20000,
                         "--every", 20000, "--lyapunov", 100000, "--out", csv)
    assert status == 0, err
    record = json.loads((tmp_path / "run.csv.json").read_text())
    assert result.visible_period == visible_period
    assert result.stable is True and record["stability"]["stable"] is True
    assert same_bits(np.float64(result.multiplier), np.float64(record["stability"]["multiplier"]))
    assert same_bits(np.float64(result.lyapunov), np.float64(record["lyapunov"]["exponent"]))
    assert abs(result.lyapunov - np.log(result.multiplier) / visible_period) <= 1e-6


def test_no_stability_without_a_settled_end():
    unsettled = orlimar.run(seed=1, steps=10)
    assert (unsettled.multiplier, unsettled.stable, unsettled.lyapunov) == (None, None, None)
    # An exponent needs no cycle; a run that faults has none.
    assert np.isfinite(orlimar.run(seed=1, steps=10, lyapunov=50).lyapunov)
    with pytest.raises(orlimar.FloatingPointFault) as caught:
        orlimar.run(k1=1e300, seed=1, steps=100, lyapunov=10)
    assert caught.value.result.lyapunov is None and caught.value.result.multiplier is None


def test_arrays_outlive_the_result():
    result = orlimar.run(seed=3, steps=2000, every=100, detail=True)
    arrays = [result.steps, result.populations, result.colors]
    copies = [a.copy() for a in arrays]
    del result
    gc.collect()
    # Fresh allocations would reuse freed memory if the arrays did not keep theirs.
    clutter = [orlimar.run(seed=s, steps=2000, every=100, detail=True) for s in range(5)]
    for array, copy in zip(arrays, copies):
        assert np.array_equal(array, copy)
    assert clutter


# A watcher thread runs Python only while it holds the GIL. It looks while the call is in progress
# -- after the profiler's c_call of orlimar.run and before its c_return, which the main thread
# records holding the GIL -- and sees the main thread in the frame that made the call, not in the
# profiler: C code that holds the GIL runs no Python and never lets it go, so the call has let it
# go. Then it stops the call with Ctrl-C. Were the GIL held for the whole call, the watcher could
# look only after it, which cannot end within seconds anywhere (a run that never settles, 10**15
# steps): the child is killed and the test fails, however fast or loaded either thread is.
GIL_CHILD = """
import signal, sys, threading, time
import orlimar

inside = threading.Event()
call = {"returned": False, "seen_inside": False, "frame": sys._getframe()}
main = threading.main_thread().ident

def profile(frame, event, function):
    if function is orlimar.run:
        if event == "c_call":
            inside.set()
        elif event in ("c_return", "c_exception"):
            call["returned"] = True

def watch():
    inside.wait()
    while not call["returned"]:
        if sys._current_frames()[main] is call["frame"]:
            call["seen_inside"] = True
            break
        time.sleep(0.001)
    signal.pthread_kill(main, signal.SIGINT)

watcher = threading.Thread(target=watch)
watcher.start()
sys.setprofile(profile)
try:
    orlimar.run(growth=3.9, seed=1, steps=10**15, every=10**12)
except KeyboardInterrupt:
    pass
sys.setprofile(None)
watcher.join()
print("seen inside the call" if call["seen_inside"] else "seen only after the call")
"""


def test_run_releases_the_gil():
    child = subprocess.Popen([sys.executable, "-c", GIL_CHILD], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=os.environ)
    try:
        out, err = child.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        pytest.fail("no other thread ran while orlimar.run went on: it holds the GIL")
    assert (out, child.returncode) == ("seen inside the call\n", 0), err


@pytest.mark.parametrize("call, kwargs, message", [
    (orlimar.run, {"steps": 2**70}, "steps: '1180591620717411303424' is out of range (0 to 9223372036854775807)"),
    (orlimar.run, {"steps": -2**70}, "steps: '-1180591620717411303424' must be at least 0"),
    (orlimar.basins, {"starts": 2**70}, "starts: '1180591620717411303424' is out of range (1 to "),
    (orlimar.design, {"method": "sobol", "k1": (0, 1), "n": 4, "skip": 2**64 - 1},
     "skip: '18446744073709551615' is out of range (0 to 4294967292)"),
])
def test_an_integer_beyond_64_bits_is_told_by_its_rule(call, kwargs, message):
    with pytest.raises(ValueError) as raised:
        call(**kwargs)
    assert str(raised.value).startswith(message)


# Python's messages name an argument by its keyword, never by the command line's option.
@pytest.mark.parametrize("call, kwargs, start", [
    (orlimar.run, {"seed": -1}, "seed: "),
    (orlimar.basins, {"starts": 2, "seed": 2**64 - 1, "steps": 1}, "seed: "),
    (orlimar.sweep, {"design": {"k1": [0.1, 0.2]}, "k1": 0.3, "steps": 1}, "k1"),
    (orlimar.scan, {"k1": [0.1, 0.2], "alpha": [0.2, 0.3], "steps": 1}, "k1 and alpha"),
    (orlimar.design, {"method": "lhs", "k1": (0, 1), "n": 4, "skip": 1}, "skip: "),
    (orlimar.analyze, {"value": "nope"}, "value: "),
])
def test_messages_name_the_keyword(call, kwargs, start, tmp_path, sim):
    if call is orlimar.analyze:  # a sweep's file, whose columns are read
        assert sim("design", "saltelli", "--k1", "0:1", "--n", 4, "--out", tmp_path / "d.csv")[0] == 0
        assert sim("sweep", "--design", tmp_path / "d.csv", "--steps", 1, "--seeds", "1..1",
                   "--out", tmp_path / "s.csv")[0] == 0
        kwargs = dict(kwargs, sweep=str(tmp_path / "s.csv"))
    with pytest.raises(ValueError) as raised:
        call(**kwargs)
    assert str(raised.value).startswith(start) and "--" not in str(raised.value), str(raised.value)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"k1": "0.2"}, TypeError, "k1"),
    ({"growth": float("nan")}, ValueError, "growth"),
    ({"beta": float("inf")}, ValueError, "beta"),
    ({"alpha": True}, TypeError, "alpha"),
    ({"k2": 1j}, TypeError, "k2"),
    ({"steps": -1}, ValueError, "steps"),
    ({"steps": 10.0}, TypeError, "steps"),
    ({"steps": 2**63}, ValueError, "steps"),
    ({"every": 0}, ValueError, "every"),
    ({"seed": -1}, ValueError, "seed"),
    ({"seed": 2**64}, ValueError, "seed"),
    ({"seed": "1"}, TypeError, "seed"),
    ({"seed": 1, "init": "uniform"}, ValueError, "seed"),
    ({"init": "flat"}, ValueError, "init"),
    ({"init": [0.1] * 23}, ValueError, "init"),
    ({"init": [0.1] * 25}, ValueError, "init"),
    ({"init": [0.1] * 23 + [float("nan")]}, ValueError, "init[23]"),
    ({"init": [0.1] * 23 + ["x"]}, TypeError, "init[23]"),
    ({"init": 0.5}, TypeError, "init"),
    ({"detail": "yes"}, TypeError, "detail"),
    ({"perturb": 5}, TypeError, "perturb"),
    ({"perturb": [(1, 2)]}, TypeError, "perturb[0]"),
    ({"perturb": [(-1, 2, 0.1)]}, ValueError, "perturb[0].step"),
    ({"perturb": [(1, 2, float("nan"))]}, ValueError, "perturb[0].value"),
    ({"perturb": [(1, 24, 0.5)]}, ValueError, "perturbation 1:24:0.5"),
    ({"perturb": [(11, 2, 0.5)]}, ValueError, "perturbation 11:2:0.5"),
    ({"lyapunov": 0}, ValueError, "lyapunov"),
    ({"lyapunov": 2**63}, ValueError, "lyapunov"),
    ({"lyapunov": 10.0}, TypeError, "lyapunov"),
])
def test_bad_arguments_name_the_argument(kwargs, error, text):
    with pytest.raises(error, match=r"^" + text.replace("[", r"\[").replace("]", r"\]") + ":"):
        orlimar.run(**{"steps": 10, **kwargs})

"""Results too large for memory: refused before any work, or MemoryError; never a short result.

Each case runs in a child process whose memory is limited with setrlimit, so that running out
cannot harm the test process. (An address-space limit would break AddressSanitizer; this suite is
kept out of the sanitizer run, label nosan.)
"""
import json
import os
import re
import resource
import subprocess
import sys
from pathlib import Path

import orlimar
import pytest

LIMIT = 400 * 10**6  # bytes

# The child prints what the call gave: its rows, or the exception's type and message; and how
# long the call took. After an error it adds what decides whether a thread can start, so that a
# failure says which limit bit: its address space against the limit, and the tasks (threads
# count) of its control group against that group's limit and of the whole machine.
CHILD = """
import json, resource, sys, time
import numpy as np
import orlimar
start = time.monotonic()
try:
    result = {call}
    outcome = {{"rows": len(result.steps if hasattr(result, "steps") else result["k1"])}}
except Exception as error:
    outcome = {{"error": type(error).__name__, "message": str(error)}}
    outcome["address_space_mb"] = int(open("/proc/self/statm").read().split()[0]) * 4096 / 1e6
    outcome["limit_mb"] = resource.getrlimit(resource.RLIMIT_AS)[0] / 1e6
    outcome["machine_tasks"] = open("/proc/loadavg").read().split()[3]
    outcome["group_tasks"] = "no task limit found"
    for line in open("/proc/self/cgroup"):
        _, controllers, path = line.strip().split(":", 2)
        folder = {{"": "/sys/fs/cgroup", "pids": "/sys/fs/cgroup/pids"}}.get(controllers)
        try:
            outcome["group_tasks"] = (open(f"{{folder}}{{path}}/pids.current").read().strip() +
                                      " of " + open(f"{{folder}}{{path}}/pids.max").read().strip())
        except (OSError, TypeError):
            pass
outcome["seconds"] = time.monotonic() - start
print(json.dumps(outcome))
"""


def call_with_limit(call, limit=resource.RLIMIT_AS):
    """The outcome of `call` in a child whose `limit` (None: none) is LIMIT."""
    def limit_memory():
        resource.setrlimit(limit, (LIMIT, LIMIT))

    env = {**os.environ, "PYTHONPATH": str(Path(orlimar.__file__).resolve().parent)}
    done = subprocess.run([sys.executable, "-c", CHILD.format(call=call)], env=env,
                          preexec_fn=limit_memory if limit is not None else None,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def skip_when_the_machine_refused_a_thread(outcome):
    """Skips when a thread could not start although this test's limit left room for it.

    A thread that will not start raises MemoryError, rightly. Under the limit a thread takes its
    1 MB stack, so with tens of MB still free under it the refusal came from outside the process:
    a limit on the tasks of the whole machine or its container, which other busy processes can
    reach (a thread is a task). That says nothing about the estimate this file tests.
    """
    message = outcome.get("message", "")
    room = outcome.get("limit_mb", 0) - outcome.get("address_space_mb", 0)
    if "cannot start" in message and "thread" in message and room > 50:
        pytest.skip(f"the machine refused a thread with {room:.0f} MB left under the limit "
                    f"(tasks of its control group: {outcome['group_tasks']}; running/all on the "
                    f"machine: {outcome['machine_tasks']}): {message}")


TEN_TO_THE_12_GRID = "orlimar.sweep(k1=np.linspace(0.1, 0.5, 10**6), seeds=range(1, 10**6 + 1))"


@pytest.mark.parametrize("call, limit, message", [
    # 2,000,001 rows of 200 bytes: more than is left under 400 MB once Python is loaded.
    ("orlimar.run(seed=1, steps=2 * 10**6, every=1)", resource.RLIMIT_AS,
     r"^run: 2000001 rows and 1 thread take about 401 MB, more than the \d+ MB left under the "
     r"address-space limit \(RLIMIT_AS\); ask for fewer steps or a larger every$"),
    # With detail a row takes 872 bytes.
    ("orlimar.run(seed=1, steps=500000, every=1, detail=True)", resource.RLIMIT_DATA,
     r"^run: 500001 rows and 1 thread take about 437 MB, more than the \d+ MB left under the "
     r"data-size limit \(RLIMIT_DATA\);"),
    (TEN_TO_THE_12_GRID, resource.RLIMIT_AS,
     r"^sweep: 1000000000000 rows and \d+ threads take about \d+ TB, more than the \d+ MB left "
     r"under the address-space limit \(RLIMIT_AS\); narrow the grid or the seeds"),
    # A few rows, but a thousand worker threads' stacks.
    ("orlimar.sweep(k1=np.linspace(0.1, 0.5, 90), seeds=range(1, 21), steps=10, jobs=1000)",
     resource.RLIMIT_AS,
     r"^sweep: 1800 rows and 1001 threads take about 1\.\d\d GB, more than .*, ask for fewer jobs,"),
    # A million starts' ends held while a point is classed, and a row for each of a million points.
    ("orlimar.basins(k1=np.linspace(0.1, 0.5, 10**6), starts=10**6, steps=1)", resource.RLIMIT_AS,
     r"^basins: 1000000 starts a point, 1000000 rows at least and \d+ threads take about \d+ MB, "
     r"more than the \d+ MB left under the address-space limit \(RLIMIT_AS\); ask for fewer "
     r"starts or fewer jobs, or let orlimar-sim basins write the rows to a file$"),
], ids=["run", "run-detail-data-limit", "sweep-10**12-runs", "sweep-1000-jobs", "basins"])
def test_a_call_that_cannot_fit_is_refused_before_any_work(call, limit, message):
    outcome = call_with_limit(call, limit)
    assert outcome.get("error") == "MemoryError", outcome
    assert re.search(message, outcome["message"]), outcome["message"]
    assert outcome["seconds"] < 5


def test_a_grid_larger_than_the_machine_is_refused_without_a_limit():
    if any(resource.getrlimit(limit)[0] != resource.RLIM_INFINITY
           for limit in (resource.RLIMIT_AS, resource.RLIMIT_DATA)):
        pytest.skip("this process has a memory limit, which the message would name instead")
    outcome = call_with_limit(TEN_TO_THE_12_GRID, None)
    assert outcome.get("error") == "MemoryError", outcome
    assert "of physical memory" in outcome["message"]
    assert outcome["seconds"] < 5


@pytest.mark.parametrize("steps", [10**6, 1_600_000, 1_750_000, 1_850_000, 1_950_000])
def test_a_run_near_the_limit_is_whole_or_a_memory_error(steps):
    # Around the limit the estimate cannot tell exactly what fits (Python's own memory, say);
    # whichever way it goes, nothing is cut short. A million rows fit.
    outcome = call_with_limit(f"orlimar.run(seed=1, steps={steps}, every=1)")
    if steps == 10**6:
        skip_when_the_machine_refused_a_thread(outcome)
    if steps == 10**6 or "error" not in outcome:
        assert outcome.get("rows") == steps + 1, outcome
    else:
        assert outcome["error"] == "MemoryError", outcome


# Unset, jobs are the CPUs this process may use; 128 is more than most machines have, so that
# threads that do not fit are caught on a small machine too.
@pytest.mark.parametrize("jobs", [None, 16, 128])
def test_a_sweep_that_fits_gives_every_row(jobs):
    outcome = call_with_limit("orlimar.sweep(k1=np.linspace(0.1, 0.5, 50), seeds=range(1, 41), "
                              f"steps=10, jobs={jobs})")
    skip_when_the_machine_refused_a_thread(outcome)
    assert outcome.get("rows") == 2000, outcome

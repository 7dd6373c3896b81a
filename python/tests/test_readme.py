import os
import re
import subprocess
import sys
from pathlib import Path

import orlimar
import pytest

SOURCE = Path(__file__).resolve().parents[2]
DOCS = SOURCE / "docs"


def run_python(example, folder):
    env = {**os.environ, "PYTHONPATH": str(Path(orlimar.__file__).resolve().parent)}
    return subprocess.run([sys.executable, "-c", example], cwd=folder, env=env,
                          capture_output=True, text=True, timeout=300)


def test_python_page_example_runs_as_written(tmp_path):
    pytest.importorskip("pandas")
    text = (DOCS / "python.md").read_text()
    section = text[text.index("## A notebook-style session"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    done = run_python(example, tmp_path)
    assert done.returncode == 0, done.stderr
    assert "step 18: Gleitkommaüberlauf" in done.stdout


def test_tutorial_python_example_runs_as_written(tmp_path):
    text = (DOCS / "tutorial.md").read_text()
    example = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    done = run_python(example, tmp_path)
    assert done.returncode == 0, done.stderr


def analysis_commands(text):
    """The worked example of the reference's analyze section, made small: a few base points and
    steps."""
    section = text[text.index("## `orlimar-sim analyze`"):]
    block = re.search(r"```sh\n(orlimar-sim design.*?)```", section, re.S).group(1)
    small = block.replace("--n 1024", "--n 8").replace("--steps 39001", "--steps 2000")
    return [line.split()[1:] for line in small.splitlines()]


def test_reference_analysis_runs_as_written(sim, tmp_path):
    pytest.importorskip("pandas")
    text = (DOCS / "reference.md").read_text()
    commands = analysis_commands(text)
    assert [c[0] for c in commands] == ["design", "sweep", "analyze"]
    for args in commands:
        status, _, err = sim(*[tmp_path / a if a.endswith((".csv", ".png")) else a
                               for a in args])
        assert status == 0, (args, err)
    assert (tmp_path / "sensitivity.png").stat().st_size > 0
    assert (tmp_path / "sensitivity-convergence.png").stat().st_size > 0
    assert (tmp_path / "indices.csv.json").exists()

    # The pandas example of the Python page, on that sweep.
    python_page = (DOCS / "python.md").read_text()
    section = python_page[python_page.index("## Reading sweeps with pandas"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    done = run_python(example, tmp_path)
    assert done.returncode == 0, done.stderr
    assert "0 runs faulted" in done.stdout
    assert "mu_star" not in done.stdout and "S1" in done.stdout

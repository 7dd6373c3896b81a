import os
import re
import subprocess
import sys
from pathlib import Path

import orlimar
import pytest

README = Path(__file__).resolve().parents[2] / "README.md"


def test_readme_example_runs_as_written(tmp_path):
    pytest.importorskip("pandas")
    text = README.read_text()
    section = text[text.index("## Python: `import orlimar`"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    env = {**os.environ, "PYTHONPATH": str(Path(orlimar.__file__).resolve().parent)}
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "step 18: Gleitkommaüberlauf" in done.stdout


def analysis_commands(text):
    """The worked example of the README's analyze section, made small: a few base points and
    steps, the picture beside the sweep."""
    section = text[text.index("### `orlimar-sim analyze`"):]
    block = re.search(r"```\n(orlimar-sim design.*?)```", section, re.S).group(1)
    small = (block.replace("--n 1024", "--n 8").replace("--steps 39001", "--steps 2000")
             .replace("docs/sensitivity.png", "sensitivity.png"))
    return [line.split()[1:] for line in small.splitlines()]


def test_readme_analysis_runs_as_written(sim, tmp_path):
    pytest.importorskip("pandas")
    text = README.read_text()
    commands = analysis_commands(text)
    assert [c[0] for c in commands] == ["design", "sweep", "analyze"]
    for args in commands:
        status, _, err = sim(*[tmp_path / a if a.endswith((".csv", ".png")) else a
                               for a in args])
        assert status == 0, (args, err)
    assert (tmp_path / "sensitivity.png").stat().st_size > 0
    assert (tmp_path / "indices.csv.json").exists()

    # The pandas example of the Python section, on that sweep.
    section = text[text.index("**Reading sweeps with pandas.**"):]
    example = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    env = {**os.environ, "PYTHONPATH": str(Path(orlimar.__file__).resolve().parent)}
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "0 runs faulted" in done.stdout
    assert "mu_star" not in done.stdout and "S1" in done.stdout

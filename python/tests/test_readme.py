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

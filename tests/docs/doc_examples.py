#!/usr/bin/env python3
"""Runs the shell examples of the README and the manual as a reader would.

    doc_examples.py SOURCE_DIR BIN_DIR [WORK_DIR]

Every ```sh block of README.md and of docs/*.md runs with bash (-e, -o pipefail), in the order a
reader meets the pages, in one empty folder (WORK_DIR, kept, or a temporary one, removed), with BIN_DIR first on
PATH; the examples run exactly as written. A block fails the test when it exits with a status other
than 0. Nothing may be written into docs/: no block names it, and its files are the same
afterwards. No page holds a control character other than tab. The window's examples run
offscreen and close themselves after a few seconds.
"""

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The pages in reading order; pages not named here follow in the order of their names.
ORDER = ["README.md", "docs/tutorial.md", "docs/model.md", "docs/reference.md", "docs/window.md",
         "docs/output-files.md", "docs/python.md", "docs/cluster.md", "docs/development.md"]
BLOCK = re.compile(r"^```sh\n(.*?)^```$", re.S | re.M)
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")


def pages(source):
    named = [source / name for name in ORDER]
    others = sorted(p for p in (source / "docs").glob("*.md") if p not in named)
    return [p for p in named + others if p.exists()]


def blocks(page):
    text = page.read_text()
    for match in BLOCK.finditer(text):
        yield text.count("\n", 0, match.start()) + 2, match.group(1)


def snapshot(folder):
    return sorted((str(p.relative_to(folder)), p.stat().st_size, p.stat().st_mtime_ns)
                  for p in folder.rglob("*"))


def main(argv):
    if len(argv) > 3:
        Path(argv[3]).mkdir(parents=True, exist_ok=True)
        return run_examples(Path(argv[1]).resolve(), Path(argv[2]).resolve(), Path(argv[3]))
    with tempfile.TemporaryDirectory(prefix="orlimar-docs-") as work:
        return run_examples(Path(argv[1]).resolve(), Path(argv[2]).resolve(), Path(work))


def run_examples(source, bin_dir, work):
    if any(work.iterdir()):
        print(f"doc_examples: {work} is not empty", file=sys.stderr)
        return 2
    env = {**os.environ, "PATH": f"{bin_dir}{os.pathsep}{os.environ.get('PATH', '')}",
           "QT_QPA_PLATFORM": "offscreen", "ORLIMAR_RUN_SECONDS": "3"}
    docs_before = snapshot(source / "docs")
    passed = failed = 0
    for page in pages(source):
        name = page.relative_to(source)
        # A control character is a formula's escape gone wrong (\a written as a bell, say).
        for number, text in enumerate(page.read_text().splitlines(), 1):
            if CONTROL.search(text):
                print(f"FAIL {name}:{number}: a control character {CONTROL.search(text).group()!r}")
                failed += 1
        for line, block in blocks(page):
            where = f"{name}:{line}"
            if "docs/" in block:
                print(f"FAIL {where}: an example names docs/\n{block}")
                failed += 1
                continue
            started = time.monotonic()
            done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=work, env=env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  errors="replace", timeout=1800)
            seconds = time.monotonic() - started
            if done.returncode == 0:
                passed += 1
                print(f"ok   {where} ({seconds:.1f} s)")
            else:
                failed += 1
                print(f"FAIL {where}: exit status {done.returncode} ({seconds:.1f} s)\n{block}"
                      f"--- stderr (last lines):\n{done.stderr[-2000:]}")
    if snapshot(source / "docs") != docs_before:
        print("FAIL the examples changed docs/")
        failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

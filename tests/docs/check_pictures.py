#!/usr/bin/env python3
"""The manual's pictures are the ones their commands make.

    check_pictures.py SOURCE_DIR BIN_DIR WINDOW_PICTURE

Runs docs/make-pictures.sh into an empty folder and fails when
- a picture it made differs from the one in docs/: the same when the bytes are equal, or else when
  the two decode to the same size and every pixel is equal (ImageMagick's `compare -metric AE`
  counts the pixels that differ; the PNG encoding may differ, the pixels may not). Every picture
  names its font, DejaVu Sans, so that this holds on any machine with Debian's fonts-dejavu-core;
- docs/ holds a picture the script does not make, or the script makes one docs/ lacks;
- a page shows no picture the script makes, or one of the script's orlimar-sim commands is not
  written, exactly, in a shell block of README.md or docs/*.md, where a reader meets it.
"""

import re
import subprocess
import sys
import tempfile
from pathlib import Path

BLOCK = re.compile(r"^```sh\n(.*?)^```$", re.S | re.M)


def commands(text):
    """The orlimar-sim command lines of a shell text, continuation lines joined."""
    joined = re.sub(r"\\\n\s*", "", text)
    return [line.strip() for line in joined.splitlines() if line.strip().startswith("orlimar-sim ")]


def same_pixels(made, kept):
    if made.read_bytes() == kept.read_bytes():
        return True, ""
    done = subprocess.run(["compare", "-metric", "AE", str(made), str(kept), "null:"],
                          capture_output=True, text=True)
    # Status 0: the same pixels; 1: some differ (their count on stderr); 2: not comparable.
    return done.returncode == 0, done.stderr.strip()


def main(argv):
    source, bin_dir, window_picture = Path(argv[1]).resolve(), argv[2], argv[3]
    docs = source / "docs"
    script = docs / "make-pictures.sh"
    failures = []
    with tempfile.TemporaryDirectory(prefix="orlimar-pictures-") as out:
        done = subprocess.run(["bash", str(script), bin_dir, window_picture, out],
                              capture_output=True, text=True, timeout=1700)
        if done.returncode != 0:
            print(f"FAIL make-pictures.sh: exit status {done.returncode}\n{done.stderr[-3000:]}")
            return 1
        made = {p.name: p for p in Path(out).glob("*.png")}
        kept = {p.name: p for p in docs.glob("*.png")}
        for name in sorted(kept.keys() - made.keys()):
            failures.append(f"docs/{name}: no command of make-pictures.sh makes it")
        for name in sorted(made.keys() - kept.keys()):
            failures.append(f"docs/{name} is missing: make-pictures.sh makes it")
        for name in sorted(made.keys() & kept.keys()):
            same, said = same_pixels(made[name], kept[name])
            if not same:
                failures.append(f"docs/{name} is not what its commands make now (pixels that "
                                f"differ: {said})")
    pages = [source / "README.md", *sorted(docs.glob("*.md"))]
    texts = {page: page.read_text() for page in pages}
    shown = set()
    for text in texts.values():
        shown |= set(re.findall(r"\]\((?:docs/)?([^)/]+\.png)\)", text))
    for name in sorted(made.keys() - shown):
        failures.append(f"docs/{name}: no page shows it")
    written = {c for text in texts.values() for block in BLOCK.findall(text) for c in commands(block)}
    for command in commands(script.read_text()):
        if command not in written:
            failures.append(f"make-pictures.sh runs a command no page shows: {command}")
    for failure in failures:
        print(f"FAIL {failure}")
    if failures:
        print("Renew the pictures with: bash docs/make-pictures.sh build/bin build/bin/window_picture "
              "docs (after checking that the change is meant)")
        return 1
    print(f"{len(made)} pictures, each what its commands make")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

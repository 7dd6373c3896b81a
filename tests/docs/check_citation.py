#!/usr/bin/env python3
"""CITATION.cff parses as YAML and says what citing needs: the format's version, the title, the
program's own version, a description, and authors.

    check_citation.py CITATION.cff VERSION
"""

import sys

import yaml


def main(path, version):
    with open(path, encoding="utf-8") as file:
        record = yaml.safe_load(file)
    problems = []
    for key in ("cff-version", "message", "title", "version", "abstract", "authors"):
        if not record.get(key):
            problems.append(f"no {key}")
    if str(record.get("version")) != version:
        problems.append(f"version {record.get('version')!r}, but the program is {version}")
    if not all(isinstance(a, dict) and (a.get("name") or a.get("family-names"))
               for a in record.get("authors") or []):
        problems.append("an author without a name")
    for problem in problems:
        print(f"{path}: {problem}")
    print(f"{0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

#!/usr/bin/env python3
"""Counts the project's files and functions in a callgrind profile.

Usage: call_profile.py CALLGRIND_OUT SOURCE_DIR
Prints "files N functions M": the functions that ran whose source file lies
in SOURCE_DIR (tests excluded), and the files that hold them.
"""
import re
import sys


def main():
    out, src = sys.argv[1], sys.argv[2].rstrip("/") + "/"
    names = {"fl": {}, "fn": {}}
    current_file = None
    functions = set()
    for line in open(out, encoding="utf-8", errors="replace"):
        m = re.match(r"^(c?fl|c?fi|c?fe|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not m:
            continue
        kind, ident, name = m.groups()
        table = names["fn" if kind.endswith("fn") else "fl"]
        if name is not None:
            table[ident] = name
        name = table.get(ident, "")
        if kind == "fn":
            if current_file and current_file.startswith(src) and "/tests/" not in current_file:
                functions.add((current_file[len(src):], name))
        elif kind == "fl":
            current_file = name
    files = {f for f, _ in functions}
    print(f"files {len(files)} functions {len(functions)}")


main()

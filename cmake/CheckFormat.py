#!/usr/bin/env python3
"""Checks that every C++ source under src/, tests/, bench/, tools/ and fuzz/ follows .clang-format
(run by ctest as FormatCheck). Prints the files that differ; exits 1 when there is any.

Usage: CheckFormat.py <source root> [clang-format program]
"""

import os
import subprocess
import sys


def sources(root):
    for top in ("src", "tests", "bench", "tools", "fuzz"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def main():
    root = sys.argv[1]
    program = sys.argv[2] if len(sys.argv) > 2 else "clang-format"
    files = list(sources(root))
    bad = []
    # In batches, so that one call does not meet the command-line limit.
    for i in range(0, len(files), 100):
        batch = files[i:i + 100]
        run = subprocess.run([program, "--dry-run", "--Werror", "--style=file"] + batch,
                             cwd=root, capture_output=True, text=True)
        if run.returncode != 0:
            for line in run.stderr.splitlines():
                if ": error:" in line:
                    path = line.split(":")[0]
                    if path not in bad:
                        bad.append(path)
            if not bad:
                print(run.stderr)
                return 1
    for path in bad:
        print("not formatted:", os.path.relpath(path, root))
    if bad:
        print("run: clang-format -i <file> (the style is in .clang-format)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())

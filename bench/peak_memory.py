#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command once and prints its peak resident size in KiB, as the kernel counts it
for the whole process. GNU time takes the figure: a child forked from Python would count
Python's own pages until its exec, about 10 MiB too many.

  peak_memory.py [--cwd DIR] [--seconds] -- CMD...

With --seconds it prints "KIB SECONDS", the wall-clock time of the run after the figure:
one run of a slow program then gives both. The command's standard error is kept from the
console (a linter's findings on a large grammar run to thousands of lines); its last line
is the reason printed when the run fails.
"""

import argparse
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cwd")
    parser.add_argument("--seconds", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    figures = "%M %e" if args.seconds else "%M"
    with tempfile.NamedTemporaryFile("r") as figure:
        done = subprocess.run(["/usr/bin/time", "-f", figures, "-o", figure.name] + words,
                              cwd=args.cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
        if done.returncode != 0:
            lines = done.stderr.decode(errors="replace").strip().splitlines()
            reason = f": {lines[-1][:80]}" if lines else ""
            print(f"FAIL status {done.returncode}{reason}")
            return 1
        print(figure.read().strip().splitlines()[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command once and prints its peak resident size in KiB, as the kernel counts it
for the whole process. GNU time takes the figure: a child forked from Python would count
Python's own pages until its exec, about 10 MiB too many.

  peak_memory.py [--cwd DIR] -- CMD...
"""

import argparse
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cwd")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    with tempfile.NamedTemporaryFile("r") as figure:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", figure.name] + words,
                              cwd=args.cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        if done.returncode != 0:
            print(f"FAIL status {done.returncode}")
            return 1
        print(figure.read().strip().splitlines()[-1])
    return 0


if __name__ == "__main__":
    sys.exit(main())

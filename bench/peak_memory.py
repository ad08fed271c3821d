#!/usr/bin/env python3
"""Runs a command once and prints its peak resident size in KiB, as the kernel counts it
for the whole process (ru_maxrss of the child).

  peak_memory.py [--cwd DIR] -- CMD...
"""

import argparse
import os
import subprocess
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cwd")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    child = subprocess.Popen(words, cwd=args.cwd, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    if status != 0:
        print(f"FAIL status {status}")
        return 1
    print(usage.ru_maxrss)
    return 0


if __name__ == "__main__":
    sys.exit(main())

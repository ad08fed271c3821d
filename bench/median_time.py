#!/usr/bin/env python3
"""Times a whole program run: one warm-up run, then up to --runs timed runs (fewer when
the runs are slow, so that one measurement stays within --budget seconds), and prints
"MEDIAN_SECONDS RUNS", or "FAIL reason" when the program fails or runs out of time.
--remove names a file that the program leaves behind to speed up its next run; it is
deleted before every run, so that every run does the whole work.

  median_time.py [--runs N] [--budget S] [--timeout S] [--cwd DIR] [--stdout FILE]
                 [--remove FILE] -- CMD...
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command, cwd, stdout_path, timeout, remove):
    """Wall-clock seconds of one run, or raises RuntimeError with the reason."""
    if remove and os.path.exists(remove):
        os.remove(remove)
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        done = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, timeout=timeout)
        seconds = time.perf_counter() - start
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"stopped after {timeout:g} s")
    except OSError as failure:
        raise RuntimeError(failure.strerror)
    finally:
        if stdout_path:
            out.close()
    if done.returncode != 0:
        lines = done.stderr.decode(errors="replace").strip().splitlines()
        reason = lines[-1] if lines else ""
        raise RuntimeError(f"exit {done.returncode}: {reason[:80]}")
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--budget", type=float, default=30.0)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--cwd")
    parser.add_argument("--stdout")
    parser.add_argument("--remove")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    try:
        once = lambda: run_once(command, args.cwd, args.stdout, args.timeout, args.remove)
        warm_up = once()
        times = []
        # A slow program is not run again and again: its warm-up run is its figure.
        if warm_up * 2 > args.budget:
            times.append(warm_up)
        while len(times) < args.runs and sum(times) + warm_up <= args.budget:
            times.append(once())
    except RuntimeError as failure:
        print(f"FAIL {failure}")
        return
    print(f"{statistics.median(times):.6f} {len(times)}")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times whole program runs and prints, per command, "MEDIAN_SECONDS RUNS", or
"FAIL reason" when the program fails or runs out of time.

  median_time.py [--runs N] [--budget S] [--timeout S] [--cwd DIR]
                 -- [--stdout FILE] [--remove FILE] CMD... [:: [--stdout FILE] ... CMD...]

Several commands separated by "::" are run in rounds, each once per round, so that a burst
of other work on the machine slows all of them alike and their ratios stay fair. One
warm-up round comes first; then up to --runs rounds, fewer when the runs are slow, so that
one call stays within --budget seconds. --stdout takes a command's standard output;
--remove names a file that the program leaves behind to speed up its next run, deleted
before every run so that every run does the whole work. Dirty pages are written out
(sync) before every run: otherwise a run that follows a large write pays for the kernel
writing it back (a 10,000-token load after a 100 MB text: 25 ms instead of 13).
"""

import argparse
import os
import statistics
import subprocess
import sys
import time


class Command:
    def __init__(self, words):
        self.stdout = None
        self.remove = None
        while len(words) >= 2 and words[0] in ("--stdout", "--remove"):
            setattr(self, words[0][2:], words[1])
            words = words[2:]
        self.words = words
        self.times = []
        self.failure = None


def run_once(command, cwd, timeout):
    """Wall-clock seconds of one run, or raises RuntimeError with the reason."""
    if command.remove and os.path.exists(command.remove):
        os.remove(command.remove)
    out = open(command.stdout, "wb") if command.stdout else subprocess.DEVNULL
    os.sync()
    try:
        start = time.perf_counter()
        done = subprocess.run(command.words, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, timeout=timeout)
        seconds = time.perf_counter() - start
    except subprocess.TimeoutExpired:
        raise RuntimeError(f"stopped after {timeout:g} s")
    except OSError as failure:
        raise RuntimeError(failure.strerror)
    finally:
        if command.stdout:
            out.close()
    if done.returncode != 0:
        lines = done.stderr.decode(errors="replace").strip().splitlines()
        reason = lines[-1] if lines else ""
        raise RuntimeError(f"exit {done.returncode}: {reason[:80]}")
    return seconds


def run_round(commands, cwd, timeout):
    """Runs every command that has not failed once; returns the seconds the round took."""
    spent = 0.0
    for command in commands:
        if command.failure:
            continue
        try:
            seconds = run_once(command, cwd, timeout)
        except RuntimeError as failure:
            command.failure = str(failure)
            continue
        command.times.append(seconds)
        spent += seconds
    return spent


def split_commands(words):
    groups = [[]]
    for word in words:
        if word == "::":
            groups.append([])
        else:
            groups[-1].append(word)
    return [Command(group) for group in groups if group]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--budget", type=float, default=30.0)
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--cwd")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    commands = split_commands(words)
    round_time = run_round(commands, args.cwd, args.timeout)
    # A slow program is not run again and again: its warm-up run is its figure.
    if round_time * 2 <= args.budget:
        for command in commands:
            command.times.clear()
        spent = 0.0
        rounds = 0
        while rounds < args.runs and spent + round_time <= args.budget:
            round_time = run_round(commands, args.cwd, args.timeout)
            spent += round_time
            rounds += 1
    for command in commands:
        if command.failure:
            print(f"FAIL {command.failure}")
        else:
            print(f"{statistics.median(command.times):.6f} {len(command.times)}")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Times commands as whole processes, interleaved run by run, and prints a
JSON line per command: the median wall time and the peak resident memory.

    measure.py RUNS WARMUP [--clean PATH]... -- CMD_A ... -- CMD_B ...

Each command is one argument vector (no shell). Runs alternate A B A B so
that drift in the machine's speed affects both alike. Every --clean path is
removed before each run, outside the timing, so that each run writes a new
file."""
import json
import os
import statistics
import subprocess
import sys
import time


GNU_TIME = "/usr/bin/time"
PEAK_FILE = f"/tmp/bmp332-bench-peak-{os.getpid()}"


def run_once(argv):
    # The peak memory comes from GNU time: a child forked from this Python
    # process would count Python's own memory, held until exec.
    wrapped = [GNU_TIME, "-f", "%M", "-o", PEAK_FILE] + argv if os.path.exists(GNU_TIME) else argv
    start = time.perf_counter()
    proc = subprocess.Popen(wrapped, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"command failed with status {code}: {' '.join(argv)}")
    if wrapped is argv:
        return wall, usage.ru_maxrss * 1024
    with open(PEAK_FILE) as f:
        peak_kib = int(f.read().split()[-1])
    os.unlink(PEAK_FILE)
    return wall, peak_kib * 1024


def main():
    runs, warmup = int(sys.argv[1]), int(sys.argv[2])
    commands, current, clean = [], None, []
    args = sys.argv[3:]
    while args and args[0] == "--clean":
        clean.append(args[1])
        args = args[2:]
    for arg in args:
        if arg == "--":
            current = []
            commands.append(current)
        else:
            current.append(arg)

    def run(argv):
        for path in clean:
            if os.path.exists(path):
                os.unlink(path)
        return run_once(argv)

    for _ in range(warmup):
        for argv in commands:
            run(argv)
    walls = [[] for _ in commands]
    peaks = [0 for _ in commands]
    for _ in range(runs):
        for i, argv in enumerate(commands):
            wall, peak = run(argv)
            walls[i].append(wall)
            peaks[i] = max(peaks[i], peak)
    for i in range(len(commands)):
        print(json.dumps({"median": statistics.median(walls[i]), "min": min(walls[i]),
                          "max": max(walls[i]), "peak": peaks[i]}))


if __name__ == "__main__":
    main()

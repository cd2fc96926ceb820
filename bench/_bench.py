"""What every benchmark script shares: the install under measurement, a
timer that takes the best of several rounds, and the printed table.

The install is the folder in TESSALY_HOME (as tools/test.sh makes it); the
scripts run under Debian's /usr/bin/python3.11, like the launcher."""
import gc
import os
import sys
import time
from pathlib import Path

HOME = os.environ.get("TESSALY_HOME")
if not HOME:
    sys.exit("TESSALY_HOME must name an install (bash bench/run.sh makes one)")
for sub in ("modules", "testmodules"):
    sys.path.insert(0, str(Path(HOME) / sub))


def best(fn, rounds=5, number=1):
    """The fastest of `rounds` runs of `number` calls of fn, per call, in s."""
    times = []
    for _ in range(rounds):
        gc.collect()
        start = time.perf_counter()
        for _ in range(number):
            fn()
        times.append((time.perf_counter() - start) / number)
    return min(times)


def show(title, rows):
    """rows: (label, project seconds, pure-Python seconds)."""
    print(title)
    print("  %-34s %12s %12s %8s" % ("", "tessaly", "Python", "ratio"))
    for label, ours, theirs in rows:
        print("  %-34s %12s %12s %7.2fx" % (label, fmt(ours), fmt(theirs), ours / theirs))


def growth(title, small, large):
    print("  %-34s %12.1fx" % (title, large / small))


def fmt(seconds):
    if seconds >= 1:
        return "%.2f s" % seconds
    if seconds >= 1e-3:
        return "%.2f ms" % (seconds * 1e3)
    return "%.2f us" % (seconds * 1e6)


def best_pair(ours, theirs, rounds=5, number=1):
    """best() of two functions, their rounds taken in turn, so that a change
    in the machine's load during the measurement falls on both sides."""
    a, b = [], []
    for _ in range(rounds):
        a.append(best(ours, rounds=1, number=number))
        b.append(best(theirs, rounds=1, number=number))
    return min(a), min(b)

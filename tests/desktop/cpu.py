"""The one CPU meter of the tests and benchmarks: CPU time of processes, all
their threads, from /proc/PID/task/*/schedstat (nanoseconds the scheduler
ran them: finer than the clock ticks of /proc/PID/stat, and the same sum)."""

import os
import time


def cpu_ns(*pids):
    """CPU nanoseconds so far of the processes given, all their threads, or
    None when none of them is there any more."""
    total, found = 0, False
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        found = True
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass  # a thread that ended between the listing and the read
    return total if found else None


def cpu_seconds(*pids):
    """cpu_ns in seconds (None likewise)."""
    ns = cpu_ns(*pids)
    return None if ns is None else ns / 1e9


class Meter:
    """CPU per wall time of named groups of processes over one stretch:
    Meter(program=[pid], server=[pid, ...]).percent() -> {name: %}. A group
    gone by the end reads 0: its last CPU time cannot be read any more."""

    def __init__(self, **groups):
        self.groups = groups
        self.t0 = time.monotonic_ns()
        self.start = {k: cpu_ns(*p) or 0 for k, p in groups.items()}

    def percent(self):
        wall = time.monotonic_ns() - self.t0
        return {k: 100.0 * ((cpu_ns(*p) or self.start[k]) - self.start[k]) / wall
                for k, p in self.groups.items()}

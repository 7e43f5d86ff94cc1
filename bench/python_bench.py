#!/usr/bin/python3
"""The Python module against the command line, alternating A and B, medians of the repeats.

    PYTHONPATH=build/python bench/python_bench.py [REPEATS]

1. vt.run of the default setup (in a Python session already started) against
   `valtrune --run` of it (a process started for each run).
2. A sweep of 1000 cases of 100 electrons each, from Python and from the command line.
Prints the CPU model, each figure's median and the ratio. Not a test: the machine's load
moves the figures.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

import valtrune as vt

repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 9
program = vt.WORKER_PROGRAM


def cpu():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def alternate(a, b, n):
    ta, tb = [], []
    for _ in range(n):
        ta.append(timed(a))
        tb.append(timed(b))
    return statistics.median(ta), statistics.median(tb)


with tempfile.TemporaryDirectory() as work:
    default = os.path.join(work, "default.valtrune")
    vt.Setup().write(default)
    sweep_file = os.path.join(work, "sweep.valtrune")
    vt.Setup(electrons=100).write(sweep_file)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    print(f"CPU: {cpu()}; {os.cpu_count()} processors; {repeats} repeats, A and B alternating")
    a, b = alternate(lambda: vt.run(vt.Setup()),
                     lambda: subprocess.run([program, "--run", default], **quiet), repeats)
    print(f"run of the defaults: vt.run {a * 1000:.1f} ms, valtrune --run {b * 1000:.1f} ms "
          f"(ratio {a / b:.3f})")
    voltages = np.linspace(1, 20, 1000)
    n = max(3, repeats // 3)
    a, b = alternate(
        lambda: vt.sweep(vt.Setup(electrons=100), deflection_voltage_v="1:20:1000",
                         max_steps=20000),
        lambda: subprocess.run([program, "--run", sweep_file, "--sweep",
                                "deflection_voltage_v=1:20:1000", "--max-steps", "20000"],
                               **quiet), n)
    print(f"sweep of 1000 cases of 100 electrons: vt.sweep {a:.2f} s, valtrune --sweep {b:.2f} s "
          f"(ratio {a / b:.3f}, {n} repeats)")

#!/usr/bin/env python3
"""How well the workers are kept busy, every ratio in one run, for one program or several
alternated (A B A B ...) round by round:

  sweep      the 41-case sweep deflection_voltage_v=0:20:41 of 1000 electrons a case,
             --max-steps 100000, on P = nproc workers: its wall time over the ideal, the CPU
             time of --jobs 1 over P (goal: at most 1.15); also the same in CPU time.
  40000      --jobs 1 wall time over --jobs P wall time, over P (goal: at least 0.85).
  4000       --jobs 2 wall time over --jobs 1 wall time (goal: at most 0.55).
  default    for each electron count of DEFAULT_COUNTS: the default worker count's wall time
             over the best fixed --jobs 1 ... P (goal: at most 1.10).

Every figure is the median of ROUNDS; the CPU model and the load average (before and after)
are printed. Not a test: the figures depend on the machine and its load.

  schedule_bench.py [--rounds N] [--only sweep,40000,4000,default] [--counts 100,4000,...]
                    PROGRAM...
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULTS = os.path.join(HERE, "..", "..", "tests", "support", "defaults.valtrune")


def measure(argv):
    """One run, its outputs thrown away: (wall seconds, CPU seconds of it and its workers)."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    _, status, use = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)}: exit code {code}: {err}")
    return wall, use.ru_utime + use.ru_stime


def setup_file(folder, electrons):
    path = os.path.join(folder, f"defaults-{electrons}.valtrune")
    if not os.path.exists(path):
        with open(DEFAULTS) as f:
            lines = [l for l in f if not l.startswith("electrons")]
        lines.append(f"electrons = {electrons}\n")
        with open(path, "w") as f:
            f.writelines(lines)
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", default="sweep,40000,4000,default")
    parser.add_argument("--counts", default="100,4000,40000,400000")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    only = set(args.only.split(","))
    counts = [int(c) for c in args.counts.split(",")]
    P = os.cpu_count() or 1
    with open("/proc/cpuinfo") as f:
        model = next((l.split(":", 1)[1].strip() for l in f if l.startswith("model name")), "?")
    print(f"CPU: {model}; {P} processors; load average before: {os.getloadavg()}", flush=True)

    with tempfile.TemporaryDirectory() as work:
        sweep = setup_file(work, 1000)
        # The runs of a round: (name, arguments after the program).
        runs = []
        if "sweep" in only:
            for j in (1, P):
                runs.append((f"sweep j{j}", ["--run", sweep, "--sweep", "deflection_voltage_v=0:20:41",
                                             "--max-steps", "100000", "--jobs", str(j)]))
        if "40000" in only:
            for j in (1, P):
                runs.append((f"40000 j{j}", ["--run", setup_file(work, 40000), "--jobs", str(j)]))
        if "4000" in only:
            for j in (1, 2):
                runs.append((f"4000 j{j}", ["--run", setup_file(work, 4000), "--jobs", str(j)]))
        if "default" in only:
            for n in counts:
                runs.append((f"{n} default", ["--run", setup_file(work, n)]))
                for j in range(1, P + 1):
                    runs.append((f"{n} j{j}", ["--run", setup_file(work, n), "--jobs", str(j)]))
        seen = {}  # (program, name) -> [(wall, cpu)]
        for r in range(args.rounds):
            for name, extra in runs:
                for prog in args.programs:  # alternated run by run
                    w, c = measure([prog] + extra)
                    seen.setdefault((prog, name), []).append((w, c))
                    print(f"round {r + 1} {prog} {name}: wall {w:.3f} s, cpu {c:.3f} s", flush=True)
    print(f"load average after: {os.getloadavg()}")

    def med(prog, name, which):
        return statistics.median(x[which] for x in seen[(prog, name)])

    for prog in args.programs:
        print(f"\n{prog}: medians of {args.rounds} rounds")
        if "sweep" in only:
            ideal = med(prog, "sweep j1", 1) / P
            print(f"  sweep: --jobs 1 cpu {med(prog, 'sweep j1', 1):.2f} s; --jobs {P} wall "
                  f"{med(prog, f'sweep j{P}', 0):.2f} s, cpu {med(prog, f'sweep j{P}', 1):.2f} s; "
                  f"wall / ideal = {med(prog, f'sweep j{P}', 0) / ideal:.3f} (goal <= 1.15); "
                  f"cpu j{P} / cpu j1 = {med(prog, f'sweep j{P}', 1) / med(prog, 'sweep j1', 1):.3f}")
        if "40000" in only:
            s = med(prog, "40000 j1", 0) / med(prog, f"40000 j{P}", 0)
            print(f"  40000: --jobs 1 / --jobs {P} wall = {s:.2f} = {s / P:.3f} x P (goal >= 0.85); "
                  f"cpu j{P} / cpu j1 = {med(prog, f'40000 j{P}', 1) / med(prog, '40000 j1', 1):.3f}")
        if "4000" in only:
            print(f"  4000: --jobs 2 / --jobs 1 wall = "
                  f"{med(prog, '4000 j2', 0) / med(prog, '4000 j1', 0):.3f} (goal <= 0.55); cpu "
                  f"{med(prog, '4000 j2', 1) / med(prog, '4000 j1', 1):.3f}")
        if "default" in only:
            for n in counts:
                best = min(range(1, P + 1), key=lambda j: med(prog, f"{n} j{j}", 0))
                d = med(prog, f"{n} default", 0)
                b = med(prog, f"{n} j{best}", 0)
                print(f"  {n} electrons: default {d:.3f} s, best --jobs {best} {b:.3f} s: "
                      f"{d / b:.3f} x the best (goal <= 1.10)")


if __name__ == "__main__":
    main()

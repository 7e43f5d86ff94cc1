#!/usr/bin/env python3
"""The sweep's schedule on P ideal processors, from its cases' own costs: a check of how the
blocks are cut and ordered that the machine's load cannot blur (the wall time of a loaded
machine can). Reads "VALUE SECONDS" lines, one a case in case order (the CPU time of that
case's run alone, --jobs 1), and prints the time the sweep takes on P workers over the ideal
(the cases' time over P) for two ways of cutting:

  by count   every case cut into blocks of BlockSize(electrons, P) electrons, handed out in
             case order (the cut before the pilot blocks);
  by cost    each case's first 16 electrons first, then its rest cut into blocks of about the
             study's expected time over 64 P (at least 0.02 s, 16 electrons, at most 64 P
             blocks), the costliest block waiting handed out first.

An electron is taken to cost its case's time over its electrons; a block costs OVERHEAD
seconds more (its Accept, its part and the merge).

  schedule_model.py COSTS [--workers P] [--electrons 1000] [--overhead 0.001]
"""
import argparse
import heapq
import math


def block_of(k, m, total):
    first = k * total // m
    return first, (k + 1) * total // m - first


def by_count(costs, electrons, workers, overhead):
    blocks = 64 * workers
    size = max(16, (electrons * len(costs) + blocks - 1) // blocks)
    tasks = []
    for c in costs:
        n = 1 if electrons <= size else (electrons + size - 1) // size
        for k in range(n):
            tasks.append(c * block_of(k, n, electrons)[1] / electrons + overhead)
    free = [0.0] * workers
    for t in tasks:  # the next block to the first worker free
        heapq.heappush(free, heapq.heappop(free) + t)
    return max(free)


def by_cost(costs, electrons, workers, overhead):
    pilot = min(16, electrons)
    rate = [c / electrons for c in costs]
    total_electrons = electrons * len(costs)
    stats = {"ps": 0.0, "pe": 0, "ts": 0.0, "te": 0}
    waiting = []  # (-cost, order, seconds, case or None)
    order = 0
    for i in range(len(costs)):
        waiting.append((-1e300, order, rate[i] * pilot + overhead, i))
        order += 1
    heapq.heapify(waiting)
    running = []  # (end, seconds, case if pilot)
    now = 0.0
    idle = workers
    end = 0.0
    while waiting or running:
        while idle and waiting:
            _, _, sec, case = heapq.heappop(waiting)
            heapq.heappush(running, (now + sec, sec, case))
            idle -= 1
        now, sec, case = heapq.heappop(running)
        idle += 1
        end = max(end, now)
        if case is None:
            continue
        stats["ps"] += sec
        stats["pe"] += pilot
        stats["ts"] += sec * electrons / pilot
        stats["te"] += electrons
        rest = electrons - pilot
        if rest <= 0:
            continue
        expected = stats["ts"] + (total_electrons - stats["te"]) * stats["ps"] / stats["pe"]
        each = max(expected / (64 * workers), 0.02)
        most = min(max(rest // 16, 1), 64 * workers)
        n = min(most, max(1, math.ceil(rate[case] * rest / each)))
        for k in range(n):
            count = block_of(k, n, rest)[1]
            heapq.heappush(waiting, (-rate[case] * count, order, rate[case] * count + overhead, None))
            order += 1
    return end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("costs")
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--electrons", type=int, default=1000)
    parser.add_argument("--overhead", type=float, default=0.001)
    args = parser.parse_args()
    with open(args.costs) as f:
        costs = [float(line.split()[1]) for line in f if line.strip()]
    ideal = sum(costs) / args.workers
    print(f"{len(costs)} cases, {sum(costs):.2f} s on one worker, ideal on {args.workers}: "
          f"{ideal:.3f} s; the costliest case {max(costs):.2f} s")
    for name, f in (("by count", by_count), ("by cost", by_cost)):
        t = f(costs, args.electrons, args.workers, args.overhead)
        print(f"  {name}: {t:.3f} s = {t / ideal:.3f} x the ideal")


if __name__ == "__main__":
    main()

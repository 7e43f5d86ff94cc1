# How the work goes: progress, Ctrl+C ending every worker, and one study at a time whichever
# thread asks.
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import valtrune as vt


def test_progress_callable_sees_every_electron():
    seen = []
    r = vt.run(vt.Setup(electrons=60), jobs=3, progress=lambda d, t: seen.append((d, t)))
    assert seen[0] == (0, 60) and seen[-1] == (60, 60)
    assert [d for d, _ in seen] == sorted(set(d for d, _ in seen))
    assert r.summary.emitted == 60
    cases = []
    vt.sweep(vt.Setup(electrons=2), jobs=1, plate_pairs=[3, 4, 5],
             progress=lambda d, t: cases.append((d, t)))
    assert cases == [(0, 3), (1, 3), (2, 3), (3, 3)]


@pytest.mark.parametrize("jobs", [1, 3])
def test_progress_that_raises_ends_the_run(jobs):
    class Enough(Exception):
        pass

    def progress(done, total):
        if done > 0:
            raise Enough()
    with pytest.raises(Enough):
        vt.run(vt.Setup(electrons=60), jobs=jobs, progress=progress)
    assert children(os.getpid()) == []
    # The engine is free again.
    assert vt.run(vt.Setup(electrons=3), jobs=1).summary.emitted == 3


def test_progress_line(capfd):
    vt.sweep(vt.Setup(electrons=2), jobs=1, plate_pairs=[3, 4], progress=True)
    err = capfd.readouterr().err
    assert "sweep: 2 of 2 cases done" in err and err.endswith("\r\033[K")


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except FileNotFoundError:
        return []


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


# Flights that never land (no deflection voltage): the study takes far longer than the test.
SLOW = textwrap.dedent("""
    import sys, valtrune as vt
    slow = vt.Setup(electrons=4000, deflection_voltage_v=0)
    study = {"run": lambda jobs: vt.run(slow, jobs=jobs),
             "sweep": lambda jobs: vt.sweep(slow, jobs=jobs, plate_pairs=[5, 6, 7, 8]),
             "check_step": lambda jobs: vt.check_step(slow, jobs=jobs)}[sys.argv[1]]
    print("started", flush=True)
    try:
        study(int(sys.argv[2]))
    except KeyboardInterrupt:
        print("interrupted", flush=True)
        sys.exit(7)
""")


@pytest.mark.parametrize("study,jobs", [("run", 1), ("run", 3), ("sweep", 3), ("sweep", 1),
                                        ("check_step", 3)])
def test_ctrl_c_ends_the_workers_at_once(study, jobs):
    p = subprocess.Popen([sys.executable, "-c", SLOW, study, str(jobs)], stdout=subprocess.PIPE,
                         text=True, env=dict(os.environ))
    try:
        assert p.stdout.readline() == "started\n"
        deadline = time.monotonic() + 20
        workers = []
        while time.monotonic() < deadline and len(workers) < (jobs if jobs > 1 else 0):
            workers = children(p.pid)
            time.sleep(0.05)
        time.sleep(0.5)  # well into the flight
        workers = children(p.pid)
        assert len(workers) == (jobs if jobs > 1 else 0)
        asked = time.monotonic()
        p.send_signal(signal.SIGINT)
        out, _ = p.communicate(timeout=10)
        took = time.monotonic() - asked
    finally:
        if p.poll() is None:
            p.kill()
            p.wait()
    assert p.returncode == 7 and out == "interrupted\n"
    assert took < 5
    assert not any(alive(w) for w in workers)


def test_threads_take_turns_with_the_engine():
    want = vt.run(vt.Setup(electrons=40), jobs=1).csv
    got = {}

    def go(k):
        got[k] = vt.run(vt.Setup(electrons=40), jobs=1 + k % 2).csv
    threads = [threading.Thread(target=go, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert list(got.values()) == [want] * 4

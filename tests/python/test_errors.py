# Errors as Python exceptions with the program's messages, and what they carry.
import os
import signal
import stat
import threading

import pytest

import valtrune as vt


# (name, key, value, what the message holds)
BAD_VALUES = [
    ("not a number", "deflection_voltage_v", "seven", "deflection_voltage_v: "),
    ("a real for a count", "plate_pairs", 2.5, "plate_pairs: "),
    ("a bool", "electrons", True, "electrons: "),
    ("a comment in a value", "time_step_ns", "0.08 # x", "time_step_ns: "),
    ("an unknown integrator", "integrator", "euler", 'integrator: "euler" is not an integrator'),
    ("a number for the integrator", "integrator", 3, "integrator: a name is wanted"),
]


@pytest.mark.parametrize("name,key,value,message", BAD_VALUES, ids=[b[0] for b in BAD_VALUES])
def test_a_bad_value_names_its_key(name, key, value, message):
    s = vt.Setup()
    before = s.texts()
    with pytest.raises(ValueError, match=message):
        setattr(s, key, value)
    assert s.texts() == before  # nothing was set


def test_integrator_as_a_key(tmp_path):
    s = vt.Setup(integrator=" rk4 ")
    assert s.integrator == "rk4" and vt.Setup().integrator == "model"
    # A file names the integrator only when it is not the model's, after the other keys.
    assert "integrator" not in vt.Setup().file_text()
    assert s.file_text().endswith("\nintegrator = rk4\n")
    s.write(tmp_path / "s.valtrune")
    assert vt.Setup.read(tmp_path / "s.valtrune") == s
    for call in (lambda: vt.run(electrons_setup(), integrator="euler"),
                 lambda: vt.check_step(electrons_setup(), integrator=""),
                 lambda: vt.sweep(electrons_setup(), integrator=["rk4"], electrons=[1, 2])):
        with pytest.raises(vt.SetupError, match="integrator: "):
            call()


def electrons_setup():
    return vt.Setup(electrons=1)


def test_an_unknown_key():
    s = vt.Setup()
    for call in (lambda: setattr(s, "deflection_volts", 3), lambda: s.deflection_volts,
                 lambda: vt.Setup(deflection_volts=3),
                 lambda: vt.sweep(s, deflection_volts=[1, 2])):
        with pytest.raises(ValueError, match='unknown key "deflection_volts"'):
            call()
    assert getattr(s, "deflection_volts", None) is None  # an AttributeError too


def test_values_read_back_as_numbers():
    s = vt.Setup(deflection_voltage_v=7, emission_energy_ev=0.25, plate_pairs=12.0)
    assert s.deflection_voltage_v == 7.0 and isinstance(s.deflection_voltage_v, float)
    assert s.plate_pairs == 12 and isinstance(s.plate_pairs, int)
    assert s.texts()["emission_energy_ev"] == "0.25"
    assert vt.Setup().time_step_ns == 0.08


# (name, file's text, what the message holds)
BAD_FILES = [
    ("an unknown key", "electrons = 3\nvoltage = 2\n", '", line 2: unknown key "voltage"'),
    ("a bad value", "\n\nplate_pairs = ten\n", '", line 3: '),
    ("no equals sign", "electrons 3\n", '", line 1: no "=" between a key and a value'),
    ("a key twice", "electrons = 3\nelectrons = 4\n", '", line 2: key "electrons" given twice'),
    ("an emission energy below 0", "emission_energy_ev = -1\n", "emission_energy_ev"),
]


@pytest.mark.parametrize("name,text,message", BAD_FILES, ids=[b[0] for b in BAD_FILES])
def test_read_of_a_bad_file(setup_file, cli, name, text, message):
    path = setup_file(text, "bad.valtrune")
    with pytest.raises(ValueError) as caught:
        vt.Setup.read(path)
    assert message in str(caught.value)
    assert "bad.valtrune" in str(caught.value)
    # The command line refuses it with the same words.
    code, _, err = cli("--run", path)
    assert code == 2 and str(caught.value) in err


def test_read_of_a_file_that_is_not_there(tmp_path):
    with pytest.raises(FileNotFoundError):
        vt.Setup.read(tmp_path / "none.valtrune")


def test_a_setup_written_reads_back(tmp_path):
    s = vt.Setup(deflection_voltage_v=7.5, plate_pairs=8)
    s.write(tmp_path / "s.valtrune")
    assert vt.Setup.read(tmp_path / "s.valtrune") == s


def test_an_arithmetic_error_carries_the_partial_run():
    s = vt.Setup(electrons=50, emitter_radius_mm=0)
    with pytest.raises(ArithmeticError) as caught:
        vt.run(s, jobs=2)
    e = caught.value
    assert isinstance(e, vt.MathError)
    assert "Floating point division by zero; cause: emitter_radius_mm" in str(e)
    assert e.result.summary.error == str(e)
    assert "the run ended with an error" in e.result.summary.text
    assert e.result.csv.startswith(b"line,kind,number,")


def test_options_out_of_range():
    for call in (lambda: vt.run(jobs=0), lambda: vt.run(jobs=1025), lambda: vt.run(max_steps=0),
                 lambda: vt.sweep(), lambda: vt.sweep(electrons=[1], plate_pairs=[1],
                                                      deflection_voltage_v=[1])):
        with pytest.raises(ValueError):
            call()


@pytest.fixture
def dying_worker(tmp_path):
    """Workers started from a program that ends at once, for the test's time. A process of one
    thread forks its workers as copies of itself; with a second thread alive (as in a notebook's
    kernel) it starts them from the program, this one."""
    path = tmp_path / "dies"
    path.write_text("#!/bin/sh\nexit 1\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    vt._core.set_worker_program(str(path))
    end = threading.Event()
    second = threading.Thread(target=end.wait)
    second.start()
    yield
    end.set()
    second.join()
    vt._core.set_worker_program(vt.WORKER_PROGRAM)


def test_a_dead_worker_raises_worker_error(dying_worker):
    with pytest.raises(vt.WorkerError, match="the worker of block"):
        vt.run(vt.Setup(electrons=10), jobs=2)
    with pytest.raises(vt.WorkerError, match="failed") as caught:
        vt.sweep(vt.Setup(electrons=2), jobs=2, plate_pairs=[3, 4])
    assert len(caught.value.result.failures) == 2
    with pytest.raises(vt.WorkerError, match="the worker of the run at"):
        vt.check_step(vt.Setup(electrons=2), jobs=2)
    # In this process no worker is needed.
    assert vt.run(vt.Setup(electrons=2), jobs=1).summary.emitted == 2


def test_a_worker_killed_in_flight():
    # A report may come between one worker's end and the next one's start: the kill goes to
    # the first worker seen alive once the run is under way.
    def kill_one(done, total):
        alive = children(os.getpid())
        if done > 0 and alive:
            os.kill(alive[0], signal.SIGKILL)
    with pytest.raises(vt.WorkerError, match="killed by signal 9"):
        vt.run(vt.Setup(electrons=4000), jobs=2, progress=kill_one)
    assert children(os.getpid()) == []


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(p) for p in f.read().split()]


def test_warnings_as_the_command_line_gives_them(setup_file, cli):
    path = setup_file("electrons = 2\nsensitivity_rad = 0\n")
    _, _, err = cli("--run", path, "--max-steps", "1000")
    with pytest.warns(UserWarning) as caught:
        vt.run(vt.Setup.read(path), jobs=1, max_steps=1000)
    said = [f"valtrune: warning: {w.message}" for w in caught]
    assert said and all(line + "\n" in err for line in said)

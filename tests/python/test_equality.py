# The module's results are the command line's, to the byte: a run's table, CSV and records, a
# sweep's rows and tables, a step check's report and CSV, whole and split over workers, for
# the defaults and for setups that end in an arithmetic error.
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import valtrune as vt

# (name, parameter file, jobs): the module and --run are each given the same jobs.
RUNS = [
    ("defaults", "", 1),
    ("defaults on three workers", "", 3),
    ("few electrons, a step limit", "electrons = 30\ndeflection_voltage_v = 9\n", 2),
    ("no plate pairs: an error", "electrons = 1\nplate_pairs = 0\n", 1),
    ("emitter radius 0, on two workers", "electrons = 40\nemitter_radius_mm = 0\n", 2),
]


def run_module(path, jobs, **options):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            return vt.run(vt.Setup.read(path), jobs=jobs, **options), None
        except vt.MathError as e:
            return e.result, e


@pytest.mark.parametrize("name,text,jobs", RUNS, ids=[r[0] for r in RUNS])
def test_run_is_the_command_lines(cli, setup_file, tmp_path, name, text, jobs):
    path = setup_file(text)
    code, out, err = cli("--run", path, "--csv", "t.csv", "--electrons", "e.csv",
                         "--jobs", str(jobs))
    r, error = run_module(path, jobs)
    # The printout is left out when... it is not: the table and summary on standard output.
    assert r.table == out
    assert r.csv == (tmp_path / "t.csv").read_bytes()
    assert r.electrons_csv == (tmp_path / "e.csv").read_bytes()
    assert (code == 3) == (error is not None)
    if error is not None:
        assert f"valtrune: {error}\n" in err
        assert r.summary.error == str(error)
    # The arrays hold the CSV's values.
    lines = r.lines
    assert list(lines.dtype.names) == ["line", "kind", "number", "angle_rad", "electrons",
                                       "in_ring", "mean_final_energy_ev"]
    assert lines["electrons"].sum() == r.summary.on_plates
    assert len(r.electrons) == r.summary.emitted


def test_records_as_typed_fields(setup_file):
    r = vt.run(vt.Setup(electrons=25), jobs=1)
    e = r.electrons
    rows = r.electrons_csv.decode().splitlines()[1:]
    assert len(e) == len(rows) == 25
    assert e["electron"].tolist() == list(range(25))
    assert e.dtype["steps"] == np.int64 and e.dtype["final_energy_ev"] == np.float64
    first = rows[0].split(",")
    assert e["fate"][0] == first[-1]
    assert e["final_energy_ev"][0] == float(first[-2])
    landed = e["fate"] == "landed"
    assert (e["line"][~landed] == -1).all() and (e["line"][landed] >= 0).all()
    assert (np.bincount(e["line"][landed], minlength=20) == r.lines["electrons"]).all()


def test_run_without_records():
    r = vt.run(vt.Setup(electrons=5), jobs=1, electrons=False)
    assert r.electrons is None and r.electrons_csv is None
    with pytest.raises(ValueError):
        r.write_electrons("x.csv")


def test_write_csv_writes_the_bytes(tmp_path):
    r = vt.run(vt.Setup(electrons=10), jobs=1)
    r.write_csv(tmp_path / "a.csv")
    r.write_electrons(tmp_path / "b.csv")
    assert (tmp_path / "a.csv").read_bytes() == r.csv
    assert (tmp_path / "b.csv").read_bytes() == r.electrons_csv


# (name, parameter file, the module's axes, the command line's --sweep, jobs)
SWEEPS = [
    ("two keys, every pair", "electrons = 12\n",
     {"deflection_voltage_v": np.array([3.0, 6.5, 10.0]), "acceleration_voltage_v": [2, 5]},
     ["deflection_voltage_v=3.0,6.5,10.0", "acceleration_voltage_v=2,5"], 3),
    ("a range as on the command line, in this process", "electrons = 8\n",
     {"emission_energy_ev": "0.1:0.9:3"}, ["emission_energy_ev=0.1:0.9:3"], 1),
    ("a case that ends in an error", "electrons = 3\n",
     {"plate_pairs": [0, 2]}, ["plate_pairs=0,2"], 2),
]


@pytest.mark.parametrize("name,text,axes,options,jobs", SWEEPS, ids=[s[0] for s in SWEEPS])
def test_sweep_is_the_command_lines(cli, setup_file, tmp_path, name, text, axes, options, jobs):
    path = setup_file(text)
    arguments = ["--run", path, "--summary", "s.csv", "--csv", "l.csv", "--jobs", str(jobs)]
    for o in options:
        arguments += ["--sweep", o]
    code, out, err = cli(*arguments)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            w, error = vt.sweep(vt.Setup.read(path), jobs=jobs, **axes), None
        except vt.MathError as e:
            w, error = e.result, e
    assert w.table == out
    assert w.summary_csv == (tmp_path / "s.csv").read_bytes()
    assert w.csv == (tmp_path / "l.csv").read_bytes()
    assert (code == 3) == (error is not None)
    for message in w.errors:
        assert f"valtrune: {message}\n" in err
    cases = w.cases
    assert list(cases.dtype.names[:len(axes)]) == list(axes)
    ran = cases["emitted"] > 0
    assert np.allclose(cases["collectors_share"][ran],
                       cases["on_collectors"][ran] / cases["emitted"][ran])


def test_sweep_cases_of_two_keys():
    w = vt.sweep(vt.Setup(electrons=6), jobs=2, deflection_voltage_v=[4, 8],
                 plate_pairs=[5, 10, 20])
    c = w.cases
    assert c["deflection_voltage_v"].tolist() == [4, 4, 4, 8, 8, 8]
    assert c["plate_pairs"].tolist() == [5, 10, 20] * 2 and c.dtype["plate_pairs"] == np.int64
    # Each case is the run of its setup.
    one = vt.run(vt.Setup(electrons=6, deflection_voltage_v=8, plate_pairs=10), jobs=1)
    assert c["on_collectors"][4] + c["on_deflectors"][4] == one.summary.on_plates
    assert c["emitted"][4] == one.summary.emitted


CHECKS = [
    ("defaults, few electrons", "electrons = 15\n", 3),
    ("in this process", "electrons = 6\ndeflection_voltage_v = 8\n", 1),
    ("an error", "electrons = 1\nplate_pairs = 0\n", 2),
]


@pytest.mark.parametrize("name,text,jobs", CHECKS, ids=[c[0] for c in CHECKS])
def test_check_step_is_the_command_lines(cli, setup_file, tmp_path, name, text, jobs):
    path = setup_file(text)
    code, out, err = cli("--run", path, "--check-step", "--csv", "c.csv", "--jobs", str(jobs))
    try:
        c, error = vt.check_step(vt.Setup.read(path), jobs=jobs), None
    except vt.MathError as e:
        c, error = e.result, e
    assert c.report == out
    assert c.csv == (tmp_path / "c.csv").read_bytes()
    assert (code == 3) == (error is not None)
    assert c.steps == ["0.08", "0.04", "0.02"]
    assert len(c.lines) == len(c.csv.splitlines()) - 1


# (name, parameter file, jobs): a run's picture against --png.
PICTURES = [
    ("defaults on two workers", "", 2),
    ("few electrons, in this process", "electrons = 20\ndeflection_voltage_v = 9\n", 1),
    ("no plate pairs: an error", "electrons = 1\nplate_pairs = 0\n", 1),
]


def decoded(png):
    """A PNG file's pixels as an RGB array."""
    image = pytest.importorskip("PIL.Image")
    import io
    return np.asarray(image.open(io.BytesIO(png)).convert("RGB"))


@pytest.mark.parametrize("name,text,jobs", PICTURES, ids=[p[0] for p in PICTURES])
def test_picture_is_the_command_lines(cli, setup_file, tmp_path, name, text, jobs):
    path = setup_file(text)
    code, _, err = cli("--run", path, "--png", "p.png", "--jobs", str(jobs))
    assert code in (0, 3), err
    r, error = run_module(path, jobs, picture=True)
    assert (code == 3) == (error is not None)
    png = (tmp_path / "p.png").read_bytes()
    assert r.png == png
    p = r.picture
    assert p.shape == (359, 540, 3) and p.dtype == np.uint8
    assert (p == decoded(png)).all()
    # The electrons' pixels are black, on the window's colour.
    assert (p == 239).all(axis=2).any()
    assert (p == 0).all(axis=2).any() or error is not None
    r.write_png(tmp_path / "mine.png")
    assert (tmp_path / "mine.png").read_bytes() == png


def test_no_picture_unless_asked():
    r = vt.run(vt.Setup(electrons=1), jobs=1)
    assert r.picture is None and r.png is None
    with pytest.raises(ValueError, match="picture=True"):
        r.write_png("x.png")


def test_picture_loads_no_qt(tmp_path):
    """The picture is drawn without Qt: no Qt library is mapped into the process."""
    code = textwrap.dedent("""
        import valtrune as vt
        r = vt.run(vt.Setup(electrons=5), jobs=1, picture=True)
        assert r.picture.shape == (359, 540, 3)
        maps = open("/proc/self/maps").read()
        print("libQt" in maps, "libpng" in maps)
    """)
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                       cwd=tmp_path)
    assert p.returncode == 0, p.stderr
    assert p.stdout.split() == ["False", "True"]


# (name, parameter file, the module's options, the command line's, jobs)
INTEGRATORS = [
    ("rk4 with hit points, on two workers", "electrons = 30\n",
     {"integrator": "rk4", "hit_points": True}, ["--integrator", "rk4", "--hit-points"], 2),
    ("leapfrog from the file", "electrons = 12\nintegrator = leapfrog\n", {}, [], 1),
    ("the file's integrator given up for the model's", "electrons = 12\nintegrator = rk4\n",
     {"integrator": "model"}, ["--integrator", "model"], 1),
    ("the model's with hit points", "electrons = 12\n", {"hit_points": True},
     ["--hit-points"], 1),
]


@pytest.mark.parametrize("name,text,options,arguments,jobs", INTEGRATORS,
                         ids=[i[0] for i in INTEGRATORS])
def test_integrator_run_is_the_command_lines(cli, setup_file, tmp_path, name, text, options,
                                             arguments, jobs):
    path = setup_file(text)
    code, out, err = cli("--run", path, "--csv", "t.csv", "--electrons", "e.csv",
                         "--jobs", str(jobs), *arguments)
    assert code == 0, err
    r, _ = run_module(path, jobs, **options)
    assert r.table == out
    assert r.csv == (tmp_path / "t.csv").read_bytes()
    assert r.electrons_csv == (tmp_path / "e.csv").read_bytes()
    hits = "--hit-points" in arguments or vt.Setup.read(path).integrator != "model" \
        and options.get("integrator", "x") != "model"
    e = r.electrons
    assert ("hit_energy_ev" in e.dtype.names) == hits
    if hits:
        landed = e["fate"] == "landed"
        assert np.isfinite(e["hit_time_ns"][landed]).all()
        assert np.isnan(e["hit_x_mm"][~landed]).all()
    assert r.setup.integrator == options.get("integrator", vt.Setup.read(path).integrator)


def test_integrator_sweep_and_step_check_are_the_command_lines(cli, setup_file, tmp_path):
    path = setup_file("electrons = 6\n")
    code, out, err = cli("--run", path, "--integrator", "rk4", "--sweep",
                         "deflection_voltage_v=2,9", "--summary", "s.csv", "--jobs", "2")
    assert code == 0, err
    w = vt.sweep(path, jobs=2, integrator="rk4", deflection_voltage_v=[2, 9])
    assert w.table == out and w.summary_csv == (tmp_path / "s.csv").read_bytes()
    assert w.table != vt.sweep(path, jobs=1, deflection_voltage_v=[2, 9]).table
    code, out, err = cli("--run", path, "--integrator", "leapfrog", "--check-step",
                         "--csv", "c.csv", "--jobs", "3")
    assert code == 0, err
    c = vt.check_step(vt.Setup(electrons=6, integrator="leapfrog"), jobs=3)
    assert c.report == out and c.csv == (tmp_path / "c.csv").read_bytes()

"""valtrune from Python: runs, sweeps and time step checks as numpy arrays.

Electrons fly in a plane from a circular emitter towards a concentric accelerator
circle through a ring of alternating collector and deflector plates. This package
runs the program's own engine: a run here gives exactly the numbers, tables and
CSV bytes that ``valtrune --run`` gives, and flies on the program's own worker
processes, as ``--jobs`` does.

A first session::

    import valtrune as vt
    s = vt.Setup()                      # the defaults
    s.deflection_voltage_v = 7
    r = vt.run(s)
    print(r.table)                      # as valtrune --run prints it
    r.lines["electrons"]                # a numpy array
    r = vt.run(s, picture=True, integrator="rk4", hit_points=True)
    r.picture                           # the --png picture, (359, 540, 3) uint8
    r.electrons["hit_energy_ev"]        # the records' hit columns

Errors are exceptions with the program's messages: a bad key or value raises
:class:`SetupError` (a ``ValueError``), a run ended by an arithmetic error raises
:class:`MathError` (an ``ArithmeticError``) carrying what was run, a worker that
died raises :class:`WorkerError`. Ctrl+C ends the workers at once.
"""

import csv as _csv
import io as _io
import math as _math
import os as _os
import sys as _sys
import time as _time
import warnings as _warnings

import numpy as _np

from . import _valtrune as _core
from ._config import WORKER as _WORKER

__all__ = [
    "Setup", "run", "sweep", "check_step", "Run", "Summary", "Sweep", "StepCheck",
    "SetupError", "MathError", "WorkerError", "VERSION", "DEFAULT_MAX_STEPS", "INTEGRATORS",
]

#: The program's version (the workers must be the same program).
VERSION = _core.version()
#: A flight still short of a plate after this many steps is given up.
DEFAULT_MAX_STEPS = _core.default_max_steps()

#: The program started as the workers: the one built or installed with this package.
WORKER_PROGRAM = _os.path.normpath(_os.path.join(_os.path.dirname(__file__), _WORKER))
_core.set_worker_program(WORKER_PROGRAM)

SetupError = _core.SetupError
SetupError.__doc__ = """A parameter, its value, a sweep or a parameter file that cannot be used.

A ``ValueError``; the message is the program's, naming the key (and for a file,
the file and the line)."""
SetupError.__module__ = __name__

WorkerError = _core.WorkerError
WorkerError.__doc__ = """A worker process died or answered nothing usable.

The message names the worker, its electrons and its process. For a sweep,
``result`` holds the sweep with the failed cases' rows marked."""
WorkerError.__module__ = __name__


class UnknownKeyError(SetupError, AttributeError):
    """A key no parameter file has (both a ``SetupError`` and an ``AttributeError``)."""


class MathError(ArithmeticError):
    """A run (or a case of a sweep, or a run of the step check) ended with an
    arithmetic error, as the command line's exit code 3 says.

    ``result`` is what was run, up to the error: a :class:`Run`, a :class:`Sweep`
    or a :class:`StepCheck`. The message is the program's, with the error's known
    cause."""

    def __init__(self, message, result):
        super().__init__(message)
        self.result = result


_KEYS = [(key, default, integer) for key, default, integer, _ in _core.keys()]
_INTEGER = {key: integer for key, _, integer in _KEYS}
#: The keys whose values are names, not numbers: the integrator's.
_NAMES = {key for key, _, _, name in _core.keys() if name}
#: The integrators, the model's first.
INTEGRATORS = ("model", "leapfrog", "rk4")
_INTEGRATOR_KEY = "integrator"


def _text_of(key, value):
    """A Python value as a parameter file writes it."""
    if key in _NAMES:
        if not isinstance(value, str):
            raise SetupError(f"{key}: a name is wanted ({', '.join(INTEGRATORS)}), "
                             f"not {type(value).__name__}")
        return value.strip()
    if isinstance(value, (bool, _np.bool_)):
        raise SetupError(f"{key}: a number is wanted, not {value!r}")
    if isinstance(value, str):
        return value.strip()
    if isinstance(value, (int, _np.integer)):
        return str(int(value))
    if isinstance(value, (float, _np.floating)):
        value = float(value)
        if _INTEGER[key] and value.is_integer():
            return str(int(value))
        return repr(value)
    raise SetupError(f"{key}: a number is wanted, not {type(value).__name__}")


def _value_of(key, text):
    if key in _NAMES:
        return text
    return int(text) if _INTEGER[key] else float(text)


class Setup:
    """What a run is: one attribute per parameter-file key.

    ``Setup()`` holds the defaults; ``Setup.read(path)`` reads a parameter file;
    keyword arguments set keys: ``Setup(deflection_voltage_v=7)``. Every value set
    is checked as a parameter file's value is: a bad one raises
    :class:`SetupError` naming the key. Reading an attribute gives a ``float``
    (an ``int`` for a count); ``texts()`` gives the values as the file writes them.
    ``integrator`` names how the electrons move: "model" (the default),
    "leapfrog" or "rk4".

    Keys: %s
    """

    __slots__ = ("_texts",)

    def __init__(self, **values):
        object.__setattr__(self, "_texts", {key: default for key, default, _ in _KEYS})
        for key, value in values.items():
            setattr(self, key, value)

    @classmethod
    def read(cls, path):
        """The setup a parameter file gives (keys left out keep their defaults).

        Raises :class:`SetupError` with the file, the line and the reason, and
        ``OSError`` for a file that cannot be read."""
        name = _os.fspath(path)
        with open(name, "rb") as f:
            text = f.read(_MAX_FILE_BYTES + 1)
        setup = cls()
        for key, value in _core.read_setup(text, str(name)):
            setup._texts[key] = value
        return setup

    @staticmethod
    def keys():
        """Every key, in a parameter file's order."""
        return [key for key, _, _ in _KEYS]

    def texts(self):
        """Every key's value as a parameter file writes it, in the file's order."""
        return dict(self._texts)

    def copy(self, **values):
        """A copy, with the keys given set."""
        other = Setup()
        other._texts.update(self._texts)
        for key, value in values.items():
            setattr(other, key, value)
        return other

    def write(self, path):
        """Writes the setup as a parameter file that ``Setup.read`` and
        ``valtrune --run`` read."""
        with open(path, "w", encoding="utf-8") as f:
            f.write(self.file_text())

    def file_text(self):
        """The setup as a parameter file's text (the integrator's key only when it is
        not the model's, after the others)."""
        return "".join(f"{key} = {text}\n" for key, text in self._texts.items()
                       if key not in _NAMES or text != "model")

    def __getattr__(self, key):
        if key.startswith("_") or key not in _INTEGER:
            raise UnknownKeyError(f"unknown key \"{key}\"")
        return _value_of(key, self._texts[key])

    def __setattr__(self, key, value):
        if key not in _INTEGER:
            raise UnknownKeyError(f"unknown key \"{key}\"")
        text = _text_of(key, value)
        _core.check_value(key, text)
        self._texts[key] = text

    def __eq__(self, other):
        return isinstance(other, Setup) and self._texts == other._texts

    def __repr__(self):
        changed = [f"{k}={self._texts[k]}" for k, d, _ in _KEYS if self._texts[k] != d]
        return "Setup(" + ", ".join(changed) + ")"

    def __dir__(self):
        return sorted(set(super().__dir__()) | set(_INTEGER))


Setup.__doc__ = Setup.__doc__ % ", ".join(k for k, _, _ in _KEYS)
_MAX_FILE_BYTES = 1 << 20


def _setup_of(setup):
    if setup is None:
        return Setup()
    if isinstance(setup, Setup):
        return setup
    if isinstance(setup, (str, bytes, _os.PathLike)):
        return Setup.read(setup)
    raise TypeError("a Setup, a parameter file's path, or None is wanted")


def _steps(max_steps):
    if max_steps is None:
        return DEFAULT_MAX_STEPS
    if isinstance(max_steps, bool) or not isinstance(max_steps, (int, _np.integer)) \
            or not 1 <= max_steps <= 2**63 - 1:
        raise ValueError("max_steps takes a whole number of at least 1")
    return int(max_steps)


def _jobs(jobs):
    if jobs is None:
        return 0
    if isinstance(jobs, bool) or not isinstance(jobs, (int, _np.integer)) or not 1 <= jobs <= 1024:
        raise ValueError("jobs takes a whole number from 1 to 1024")
    return int(jobs)


def _warn(lines):
    for line in lines:
        _warnings.warn(line, UserWarning, stacklevel=3)


class _Printer:
    """The command line's progress line on standard error, rewritten in place."""

    def __init__(self, what):
        self.what = what
        self.start = _time.monotonic()
        self.drawn = False

    def __call__(self, done, total):
        seconds = _time.monotonic() - self.start
        left = seconds / done * (total - done) if done > 0 else 0
        if self.what == "sweep":
            line = f"sweep: {done} of {total} cases done, about {left:.0f} s left"
        elif self.what == "check":
            line = f"step check: {done} of {total} runs done, about {left:.0f} s left"
        else:
            rate = done / seconds if seconds > 0 else 0
            line = (f"run: {done} of {total} electrons done, {rate:.0f} electrons a second, "
                    f"about {left:.0f} s left")
        _sys.stderr.write("\r\033[K" + line)
        _sys.stderr.flush()
        self.drawn = True

    def end(self):
        if self.drawn:
            _sys.stderr.write("\r\033[K")
            _sys.stderr.flush()


def _progress(progress, what):
    if progress is None or progress is False:
        return None, None
    if progress is True:
        printer = _Printer(what)
        return printer, printer
    if not callable(progress):
        raise TypeError("progress is True, False, None or a callable(done, total)")
    return progress, None


# ---- CSV text to numpy structured arrays ----

_INT_COLUMNS = {
    "line", "number", "electrons", "in_ring", "electron", "angle_index", "direction_index",
    "steps", "emitted", "on_collectors", "on_deflectors", "stopped", "given_up",
    "electrons_dt", "electrons_dt_2", "electrons_dt_4", "plate_pairs",
}
_STR_COLUMNS = {"kind", "fate", "error"}


def _table(data, columns=None):
    """A CSV's rows as a structured array: whole numbers as int64 (an empty cell -1),
    reals as float64 (an empty cell NaN), words as str."""
    text = data.decode("utf-8") if isinstance(data, bytes) else data
    rows = list(_csv.reader(_io.StringIO(text)))
    header, body = rows[0], rows[1:]
    columns = columns or {}
    fields, arrays = [], []
    for i, name in enumerate(header):
        cells = [row[i] for row in body]
        kind = columns.get(name, "i" if name in _INT_COLUMNS else
                           "U" if name in _STR_COLUMNS else "f")
        if kind == "i":
            a = _np.array([int(c) if c else -1 for c in cells], dtype=_np.int64)
        elif kind == "U":
            a = _np.array(cells, dtype=f"U{max([len(c) for c in cells] + [1])}")
        else:
            a = _np.array([float(c) if c else _math.nan for c in cells], dtype=_np.float64)
        fields.append((name, a.dtype))
        arrays.append(a)
    out = _np.empty(len(body), dtype=fields)
    for (name, _), a in zip(fields, arrays):
        out[name] = a
    return out


def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class Summary:
    """What a run's table does not show: electrons emitted, on plates, stopped,
    given up, and the arithmetic error that ended the run ("" when none)."""

    __slots__ = ("emitted", "on_plates", "stopped", "given_up", "error", "text")

    def __init__(self, d):
        self.emitted = d["emitted"]
        self.on_plates = d["on_plates"]
        self.stopped = d["stopped"]
        self.given_up = d["given_up"]
        self.error = d["error"]
        self.text = d["summary"]

    def __repr__(self):
        return f"Summary({self.text!r})"

    def __str__(self):
        return self.text


class Run:
    """A run's results, as ``valtrune --run`` gives them.

    ``lines``: a structured array, one row per plate line (line, kind, number,
    angle_rad, electrons, in_ring, mean_final_energy_ev), the CSV's values.
    ``electrons``: every electron's record (the electrons CSV's columns), when the
    run kept them; with ``hit_points=True`` or another integrator than the model's
    also hit_time_ns, hit_x_mm, hit_y_mm and hit_energy_ev. ``summary``: a
    :class:`Summary`. ``table``: the printout. ``csv`` and ``electrons_csv``: the
    bytes ``--csv`` and ``--electrons`` write. ``picture``: the run's picture as
    an array, when it was run with ``picture=True``; ``png``: its PNG file's
    bytes, as ``--png`` writes them.
    """

    def __init__(self, setup, max_steps, d):
        self.setup = setup
        self.max_steps = max_steps
        self.summary = Summary(d)
        self.table = d["table"]
        self.csv = d["csv"]
        self.electrons_csv = d["electrons_csv"] if d["has_electrons"] else None
        self.png = d["png"] if d["picture_size"] is not None else None
        self._picture_size = d["picture_size"]
        self._picture_rgb = d.get("picture_rgb")
        self._picture = None
        self._lines = None
        self._electrons = None

    @property
    def lines(self):
        """One row per plate line: the results CSV as a structured array."""
        if self._lines is None:
            self._lines = _table(self.csv)
        return self._lines

    @property
    def electrons(self):
        """Every electron's record as a structured array (the electrons CSV's
        columns; an empty cell is -1 or NaN). ``None`` when the run kept none."""
        if self.electrons_csv is None:
            return None
        if self._electrons is None:
            self._electrons = _table(self.electrons_csv)
        return self._electrons

    @property
    def picture(self):
        """The run's picture, as ``--png`` draws it: a read-only ``uint8`` array of
        (rows, columns, 3), red, green and blue (359 x 540); ``None`` when the run
        was not asked for it (``picture=True``)."""
        if self._picture_size is None:
            return None
        if self._picture is None:
            a = _np.frombuffer(self._picture_rgb, dtype=_np.uint8)
            self._picture = a.reshape(self._picture_size + (3,))
        return self._picture

    def write_csv(self, path):
        """Writes the results table as CSV: the bytes ``--csv`` writes."""
        _write(path, self.csv)

    def write_electrons(self, path):
        """Writes every electron's record as CSV: the bytes ``--electrons`` writes."""
        if self.electrons_csv is None:
            raise ValueError("the run kept no electrons' records: run it with electrons=True")
        _write(path, self.electrons_csv)

    def write_png(self, path):
        """Writes the run's picture as PNG: the bytes ``--png`` writes."""
        if self.png is None:
            raise ValueError("the run kept no picture: run it with picture=True")
        _write(path, self.png)

    def __repr__(self):
        return f"<valtrune.Run {self.summary.text}>"


def _values(setup, integrator):
    """The setup's texts for the engine, with `integrator` (when given) in place of its own."""
    texts = dict(setup._texts)
    if integrator is not None:
        texts[_INTEGRATOR_KEY] = _text_of(_INTEGRATOR_KEY, integrator)
        _core.check_value(_INTEGRATOR_KEY, texts[_INTEGRATOR_KEY])
    return list(texts.items())


def _with_integrator(setup, values):
    """The setup that was run: `setup` with the integrator of `values`."""
    setup = setup.copy()
    setup._texts.update(values)
    return setup


def run(setup=None, *, jobs=None, max_steps=None, electrons=True, picture=False,
        integrator=None, hit_points=False, progress=None):
    """Runs a setup once, as ``valtrune --run`` does, and returns a :class:`Run`.

    setup: a :class:`Setup`, a parameter file's path, or None for the defaults.
    jobs: worker processes (None: as the command line chooses, one per 500
    electrons and processor; 1: in this process). The results are the same.
    max_steps: a flight short of a plate after this many steps is given up
    (default :data:`DEFAULT_MAX_STEPS`). electrons: keep every electron's record.
    picture: keep the run's picture (``Run.picture``, ``Run.write_png``).
    integrator: "model", "leapfrog" or "rk4" in place of the setup's, as
    ``--integrator`` does (None: the setup's). hit_points: the electrons'
    records carry the hit's columns with the model's integrator too, as
    ``--hit-points`` does (another integrator always has them).
    progress: True prints a progress line on standard error; a callable is
    called with the electrons done and their total.

    Raises :class:`SetupError` for a setup that cannot be accepted,
    :class:`MathError` (with the partial run as ``result``) when an arithmetic
    error ended the run, :class:`WorkerError` when a worker died, and
    KeyboardInterrupt on Ctrl+C, with every worker ended.
    """
    setup = _setup_of(setup)
    steps = _steps(max_steps)
    values = _values(setup, integrator)
    call, printer = _progress(progress, "run")
    _warn(_core.warnings(values, steps))
    try:
        d = _core.run(values, steps, _jobs(jobs), bool(electrons), bool(hit_points),
                      bool(picture), call)
    finally:
        if printer:
            printer.end()
    result = Run(_with_integrator(setup, values), steps, d)
    if result.summary.error:
        raise MathError(result.summary.error, result)
    return result


class Sweep:
    """A sweep's results, as ``valtrune --run FILE --sweep ...`` gives them.

    ``cases``: a structured array, one row per case: the swept values, emitted,
    on_collectors, on_deflectors, in_ring, stopped, given_up,
    mean_final_energy_ev, error, and the shares of the emitted electrons
    collectors_share, deflectors_share, in_ring_share (NaN where none were
    emitted). ``table``: the printout. ``summary_csv`` and ``csv``: the bytes
    ``--summary`` and ``--csv`` write. ``errors``: the cases' error messages.
    """

    def __init__(self, keys, d):
        self.keys = keys
        self.table = d["table"]
        self.summary_csv = d["summary"]
        self.csv = d["csv"]
        self.errors = list(d["errors"])
        self.failures = list(d["failures"])
        self._cases = None

    @property
    def cases(self):
        """One row per case: the swept values, the counts and the shares."""
        if self._cases is None:
            types = {k: ("i" if _INTEGER[k] else "f") for k in self.keys}
            t = _table(self.summary_csv, types)
            emitted = t["emitted"].astype(_np.float64)
            emitted[emitted <= 0] = _math.nan
            extra = [("collectors_share", t["on_collectors"]),
                     ("deflectors_share", t["on_deflectors"]),
                     ("in_ring_share", t["in_ring"])]
            fields = t.dtype.descr + [(name, "<f8") for name, _ in extra]
            out = _np.empty(len(t), dtype=fields)
            for name in t.dtype.names:
                out[name] = t[name]
            for name, count in extra:
                out[name] = _np.where(count >= 0, count / emitted, _math.nan)
            self._cases = out
        return self._cases

    @property
    def lines(self):
        """Every case's results table, a row per case and line (``--csv``'s rows)."""
        types = {k: ("i" if _INTEGER[k] else "f") for k in self.keys}
        return _table(self.csv, types)

    def write_csv(self, path):
        """Writes every case's results table: the bytes ``--csv`` writes."""
        _write(path, self.csv)

    def write_summary(self, path):
        """Writes a row per case: the bytes ``--summary`` writes."""
        _write(path, self.summary_csv)

    def __repr__(self):
        return f"<valtrune.Sweep of {len(self.cases)} cases over {', '.join(self.keys)}>"


def _axis(key, values):
    if key not in _INTEGER:
        raise UnknownKeyError(f"unknown key \"{key}\"")
    if isinstance(values, str):
        return (key, [], values)  # FROM:TO:COUNT or V1,V2,... as on the command line
    values = _np.atleast_1d(_np.asarray(values)).ravel().tolist()
    return (key, [_text_of(key, v) for v in values], "")


def sweep(setup=None, *, jobs=None, max_steps=None, integrator=None, progress=None, **axes):
    """Runs the setup once for each value of one or two keys (two: every pair,
    the second varying fastest), as ``--sweep`` does, and returns a :class:`Sweep`.

    Each key is given as a keyword argument, with its values as a sequence or
    numpy array (``deflection_voltage_v=np.linspace(0, 20, 41)``), or as the
    command line's text (``"0:20:41"`` or ``"1,2,5"``).
    jobs: worker processes (None: one per processor; 1: in this process).
    integrator: "model", "leapfrog" or "rk4" for every case, in place of the
    setup's (None: the setup's); it is not a key to sweep.
    progress: True prints the command line's progress line; a callable is called
    with the cases done and their total.

    Raises :class:`SetupError` for a sweep that cannot be read, :class:`MathError`
    (the whole sweep as ``result``) when any case ended with an arithmetic error,
    :class:`WorkerError` (the sweep as ``result``) when a case's worker died.
    """
    setup = _setup_of(setup)
    steps = _steps(max_steps)
    if not 1 <= len(axes) <= 2:
        raise SetupError("a sweep takes one or two keys")
    values = _values(setup, integrator)
    call, printer = _progress(progress, "sweep")
    ax = [_axis(k, v) for k, v in axes.items()]
    try:
        d = _core.sweep(values, steps, ax, _jobs(jobs), call)
    finally:
        if printer:
            printer.end()
    _warn(d["warnings"])
    result = Sweep(list(axes), d)
    if result.failures:
        e = WorkerError("; ".join(result.failures))
        e.result = result
        raise e
    if result.errors:
        raise MathError("; ".join(result.errors), result)
    return result


class StepCheck:
    """The time step check's results, as ``--check-step`` gives them.

    ``steps``: the three time steps (ns) as texts; ``report``: the report the
    command line prints; ``lines``: a row per plate line, its electrons and mean
    final energy at each step (``--csv``'s values); ``csv``: those bytes.
    """

    def __init__(self, d):
        self.steps = list(d["steps"])
        self.report = d["report"]
        self.csv = d["csv"]
        self.failed = d["failed"]

    @property
    def lines(self):
        """A row per plate line at the three time steps."""
        return _table(self.csv)

    def write_csv(self, path):
        """Writes the per-line comparison: the bytes ``--csv`` writes."""
        _write(path, self.csv)

    def __str__(self):
        return self.report

    def __repr__(self):
        return f"<valtrune.StepCheck at {', '.join(self.steps)} ns>"


def check_step(setup=None, *, jobs=None, max_steps=None, integrator=None, progress=None):
    """Runs the setup at its time step, at half and at a quarter of it, as
    ``--check-step`` does, and returns a :class:`StepCheck`.

    integrator: "model", "leapfrog" or "rk4" in place of the setup's, as
    ``--integrator`` does (None: the setup's).

    Raises :class:`SetupError`, :class:`WorkerError`, and :class:`MathError`
    (the check as ``result``) when one of the runs ended with an arithmetic error.
    """
    setup = _setup_of(setup)
    steps = _steps(max_steps)
    values = _values(setup, integrator)
    call, printer = _progress(progress, "check")
    _warn(_core.warnings(values, steps))
    try:
        d = _core.check_step(values, steps, _jobs(jobs), call)
    finally:
        if printer:
            printer.end()
    result = StepCheck(d)
    if result.failed:
        raise MathError("a run of the step check ended with an arithmetic error:\n"
                        + result.report, result)
    return result

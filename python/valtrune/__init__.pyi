# Type stubs of the valtrune package: runs, sweeps and time step checks as numpy arrays.
import os
from typing import Callable, Literal, Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

VERSION: str
DEFAULT_MAX_STEPS: int
WORKER_PROGRAM: str
INTEGRATORS: tuple[str, ...]

_Path = Union[str, bytes, os.PathLike[str]]
_Progress = Union[bool, None, Callable[[int, int], object]]
_Values = Union[str, Sequence[float], npt.ArrayLike]
_Integrator = Literal["model", "leapfrog", "rk4"]

class SetupError(ValueError): ...
class UnknownKeyError(SetupError, AttributeError): ...
class WorkerError(RuntimeError):
    result: "Sweep"
class MathError(ArithmeticError):
    result: Union["Run", "Sweep", "StepCheck"]
    def __init__(self, message: str, result: object) -> None: ...

class Setup:
    emitter_radius_mm: float
    accelerator_radius_mm: float
    collectors_start_radius_mm: float
    collectors_end_radius_mm: float
    plate_pairs: int
    acceleration_voltage_v: float
    deflection_voltage_v: float
    time_step_ns: float
    electrons: int
    emission_energy_ev: float
    sensitivity_rad: float
    integrator: str
    def __init__(self, *, emitter_radius_mm: float | str = ..., accelerator_radius_mm: float | str = ..., collectors_start_radius_mm: float | str = ..., collectors_end_radius_mm: float | str = ..., plate_pairs: int | str = ..., acceleration_voltage_v: float | str = ..., deflection_voltage_v: float | str = ..., time_step_ns: float | str = ..., electrons: int | str = ..., emission_energy_ev: float | str = ..., sensitivity_rad: float | str = ..., integrator: _Integrator | str = ...) -> None: ...
    @classmethod
    def read(cls, path: _Path) -> "Setup": ...
    @staticmethod
    def keys() -> list[str]: ...
    def texts(self) -> dict[str, str]: ...
    def copy(self, **values: float | int | str) -> "Setup": ...
    def write(self, path: _Path) -> None: ...
    def file_text(self) -> str: ...

class Summary:
    emitted: int
    on_plates: int
    stopped: int
    given_up: int
    error: str
    text: str

class Run:
    setup: Setup
    max_steps: int
    summary: Summary
    table: str
    csv: bytes
    electrons_csv: Optional[bytes]
    png: Optional[bytes]
    @property
    def lines(self) -> np.ndarray: ...
    @property
    def electrons(self) -> Optional[np.ndarray]: ...
    @property
    def picture(self) -> Optional[npt.NDArray[np.uint8]]: ...
    def write_csv(self, path: _Path) -> None: ...
    def write_electrons(self, path: _Path) -> None: ...
    def write_png(self, path: _Path) -> None: ...

class Sweep:
    keys: list[str]
    table: str
    summary_csv: bytes
    csv: bytes
    errors: list[str]
    failures: list[str]
    @property
    def cases(self) -> np.ndarray: ...
    @property
    def lines(self) -> np.ndarray: ...
    def write_csv(self, path: _Path) -> None: ...
    def write_summary(self, path: _Path) -> None: ...

class StepCheck:
    steps: list[str]
    report: str
    csv: bytes
    failed: bool
    @property
    def lines(self) -> np.ndarray: ...
    def write_csv(self, path: _Path) -> None: ...

def run(setup: Union[Setup, _Path, None] = None, *, jobs: Optional[int] = None,
        max_steps: Optional[int] = None, electrons: bool = True, picture: bool = False,
        integrator: Optional[_Integrator] = None, hit_points: bool = False,
        progress: _Progress = None) -> Run: ...
def sweep(setup: Union[Setup, _Path, None] = None, *, jobs: Optional[int] = None,
          max_steps: Optional[int] = None, integrator: Optional[_Integrator] = None,
          progress: _Progress = None, **axes: _Values) -> Sweep: ...
def check_step(setup: Union[Setup, _Path, None] = None, *, jobs: Optional[int] = None,
               max_steps: Optional[int] = None, integrator: Optional[_Integrator] = None,
               progress: _Progress = None) -> StepCheck: ...

# The module under test is the one the build made: CTest puts its folder on PYTHONPATH.
import os
import subprocess

import pytest

import valtrune as vt


@pytest.fixture(scope="session")
def program():
    """The program the module starts as its workers: the command line compared with."""
    assert os.access(vt.WORKER_PROGRAM, os.X_OK), vt.WORKER_PROGRAM
    return vt.WORKER_PROGRAM


@pytest.fixture
def cli(program, tmp_path):
    """Runs the command line in a folder of its own: (exit code, standard output, error)."""
    def call(*arguments):
        p = subprocess.run([program, *arguments], cwd=tmp_path, capture_output=True)
        return p.returncode, p.stdout.decode(), p.stderr.decode()
    return call


@pytest.fixture
def setup_file(tmp_path):
    """Writes a parameter file of `text` and gives its path."""
    def write(text, name="setup.valtrune"):
        path = tmp_path / name
        path.write_text(text)
        return str(path)
    return write

"""Loading the library: the file tried and why it failed, in the ImportError."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest


def import_addp(**environment: str | None) -> subprocess.CompletedProcess[str]:
    env = dict(os.environ)
    for key, value in environment.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return subprocess.run(
        [sys.executable, "-c", "import addp"], env=env, capture_output=True, text=True, timeout=30
    )


@pytest.mark.parametrize(
    "library, why",
    [
        pytest.param("/nonexistent/libaddp.so.1", "No such file", id="a file that is not there"),
        pytest.param(str(Path(__file__)), "invalid ELF header", id="a file that is no library"),
        pytest.param("libc.so.6", "does not export ADDPOpen", id="a library without the ADDP functions"),
    ],
)
def test_a_library_that_cannot_be_loaded_is_an_import_error(library: str, why: str) -> None:
    run = import_addp(ADDP_LIBRARY=library)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: addp: cannot load the ADDP library")
    assert library in last and why in last


def test_without_addp_library_the_soname_is_tried(tmp_path: Path) -> None:
    run = import_addp(ADDP_LIBRARY=None, LD_LIBRARY_PATH=str(tmp_path))
    # Imports where libaddp1 is installed; else says which file it looked for.
    assert run.returncode == 0 or "libaddp.so.1" in run.stderr.strip().splitlines()[-1]


def test_the_prototypes_match_the_32_bit_windows_export_table() -> None:
    # On 32-bit Windows every argument is 4 bytes and ctypes.WinDLL finds a
    # function by its decorated name _Name@bytes: a prototype with an
    # argument too many or too few would not be found there (and would
    # misread the stack), so the table of addp.dll's exports checks them.
    import re

    from addp._native import _PROTOTYPES

    def_file = Path(__file__).resolve().parents[2] / "addp" / "windows" / "addp-i686.def"
    exported = {name: int(size) for name, size in re.findall(r"^\s*_(ADDP\w+)@(\d+) =", def_file.read_text(), re.M)}
    assert exported == {name: 4 * len(argtypes) for name, (_, argtypes) in _PROTOTYPES.items()}

"""pip install ./python works: a standard pyproject.toml, the package with its
py.typed, importable against the library of this build.

usage: pip_install_test.py PYTHON_SOURCE LIBRARY
Installs from a copy of the folder (a build writes beside the sources) into
a virtual environment made here, without the package index (--no-index:
only the build backend of the system, python3-setuptools).
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def main(source: str, library: str) -> int:
    with tempfile.TemporaryDirectory() as tmp:
        tree = Path(tmp) / "python"
        shutil.copytree(source, tree, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        venv = Path(tmp) / "venv"
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
        python = venv / "bin" / "python"
        subprocess.run(
            [str(python), "-m", "pip", "install", "-q", "--no-index", "--no-build-isolation", str(tree)],
            check=True,
        )
        check = (
            "import addp, pathlib, sys\n"
            "here = pathlib.Path(addp.__file__).parent\n"
            "assert here.is_relative_to(sys.prefix), here\n"
            "assert (here / 'py.typed').exists()\n"
            "assert addp.__version__\n"
            "print('installed', addp.__version__, 'in', here)\n"
        )
        env = dict(os.environ, ADDP_LIBRARY=library)
        env.pop("PYTHONPATH", None)
        subprocess.run([str(python), "-c", check], check=True, env=env, cwd=tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))

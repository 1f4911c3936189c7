"""The example script of examples/python against simulated devices."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

from conftest import StartSimulator, device_block

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "python" / "cabinet.py"


def run(*args: str, password: str | None = None) -> subprocess.CompletedProcess[str]:
    env = dict(os.environ)
    if password is not None:
        env["ADDP_PASSWORD"] = password
    return subprocess.run([sys.executable, str(EXAMPLE), *args], capture_output=True, text=True, timeout=60, env=env)


def test_the_example_lists_and_watches_the_devices(simulator: StartSimulator) -> None:
    simulator(
        device_block("02:4F:4B:00:04:01", ip="10.7.0.1", host_name="line-1", product="Dazo One SP")
        + device_block("02:4F:4B:00:04:02", host_name="tty\x1b]0;owned")
    )
    listed = run()
    assert listed.returncode == 0, listed.stderr
    assert "02:4F:4B:00:04:01  10.7.0.1         line-1                Dazo One SP" in listed.stdout
    # A device text reaches the terminal as plain text.
    assert "(no address)" in listed.stdout and "tty\\x1B]0;owned" in listed.stdout
    assert "\x1b" not in listed.stdout and "2 devices found" in listed.stdout
    watched = run("--watch", "1")
    assert watched.returncode == 0 and watched.stdout.count("02:4F:4B:00:04:") == 2


def test_the_example_reports_a_refused_plan_line(simulator: StartSimulator, tmp_path: Path) -> None:
    simulator(device_block("02:4F:4B:00:04:01", password="right"))
    plan = tmp_path / "plan.csv"
    plan.write_text("mac,ip,mask,gateway\n# the press line\n02:4F:4B:00:04:01,10.7.0.9,255.255.0.0,10.7.0.1\n")
    result = run(str(plan), password="wrong")
    assert result.returncode == 1
    assert result.stdout.strip() == "02:4F:4B:00:04:01  refused at the command: error 1: Invalid password"
    plan.write_text("02:4F:4B:00:04:01\n")
    assert run(str(plan)).returncode == 2

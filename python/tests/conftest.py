"""The bench of the package's tests: simulated devices in a namespace of our own.

The tests run inside a network namespace (scripts/netns-run) against
addp-devsim; they refuse to run where the machine's real interfaces are
visible. ADDP_LIBRARY names the library under test and ADDP_DEVSIM the
simulator (CMake sets both, tests/python/CMakeLists.txt).
"""

from __future__ import annotations

import os
import socket
import subprocess
import time
from collections.abc import Iterator
from pathlib import Path
from typing import Callable

import pytest

def _interfaces() -> list[str]:
    # Asked of the kernel (netlink), so it lists the namespace's own; /sys
    # may show the machine's.
    return sorted(name for _, name in socket.if_nameindex())


def _isolated() -> bool:
    # Loopback and the bench's own links only.
    return all(name == "lo" or name.startswith(("addp", "veth")) for name in _interfaces())


def pytest_configure(config: pytest.Config) -> None:
    if not _isolated():
        raise pytest.UsageError(
            "these tests send ADDP datagrams: run them in a test namespace (scripts/netns-run), "
            f"not beside the interfaces {_interfaces()}"
        )


def devsim_path() -> str:
    path = os.environ.get("ADDP_DEVSIM")
    if not path:
        pytest.skip("ADDP_DEVSIM does not name the device simulator")
    return path


class Simulator:
    """A running addp-devsim; its devices answer until it is stopped."""

    def __init__(self, process: subprocess.Popen[bytes], log: Path) -> None:
        self.process = process
        self.log = log

    def requests(self) -> list[str]:
        """The request lines it logged (kind, source, target; never a password)."""
        return [line for line in self.log.read_text(errors="replace").splitlines() if " from " in line]

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


StartSimulator = Callable[..., Simulator]


@pytest.fixture
def simulator(tmp_path: Path) -> Iterator[StartSimulator]:
    """Starts addp-devsim with the devices given as text of a device file."""
    started: list[Simulator] = []

    def start(devices: str | bytes, *options: str) -> Simulator:
        n = len(started)
        devices_file = tmp_path / f"devices-{n}.conf"
        devices_file.write_bytes(devices.encode() if isinstance(devices, str) else devices)
        log = tmp_path / f"devsim-{n}.log"
        log_file = open(log, "wb")
        process = subprocess.Popen(
            [devsim_path(), "--devices", str(devices_file), "--verbose", *options],
            stdout=subprocess.DEVNULL,
            stderr=log_file,
        )
        log_file.close()
        sim = Simulator(process, log)
        started.append(sim)
        deadline = time.monotonic() + 10
        while b"listening on port" not in log.read_bytes():
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("addp-devsim did not start: " + log.read_text(errors="replace"))
            time.sleep(0.02)
        return sim

    yield start
    for sim in started:
        sim.stop()


def device_block(mac: str, **keys: object) -> str:
    """One [device] of a simulator's device file."""
    lines = ["[device]", f"mac = {mac}"]
    lines += [f"{key.replace('_', '-')} = {value}" for key, value in keys.items()]
    return "\n".join(lines) + "\n"


@pytest.fixture
def settings_file(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Callable[[str], Path]:
    """Writes a settings file and names it in ADDP_SETTINGS."""

    def write(text: str) -> Path:
        path = tmp_path / "addp.conf"
        path.write_text(text)
        monkeypatch.setenv("ADDP_SETTINGS", str(path))
        return path

    return write

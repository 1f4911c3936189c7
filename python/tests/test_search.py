"""The synchronous and the asynchronous search."""

from __future__ import annotations

import asyncio
import contextlib
import os
import time

import pytest

import addp
from conftest import StartSimulator, device_block

DEVICES = "".join(device_block(f"02:4F:4B:00:01:{i:02X}", host_name=f"box-{i}", ip=f"10.1.1.{i}") for i in range(1, 6))
# Every device answers three times: the asynchronous kind of the library
# queues each answer.
REPEATING = "".join(device_block(f"02:4F:4B:00:02:{i:02X}", duplicates=2) for i in range(1, 4))


def open_descriptors() -> dict[str, int]:
    """Sockets and eventfds this process holds."""
    kinds = {"socket": 0, "eventfd": 0}
    for fd in os.listdir("/proc/self/fd"):
        try:
            target = os.readlink(f"/proc/self/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:"):
            kinds["socket"] += 1
        elif "eventfd" in target:
            kinds["eventfd"] += 1
    return kinds


def test_discover_lists_each_device_once_with_its_fields(simulator: StartSimulator) -> None:
    simulator(DEVICES + REPEATING)
    devices = addp.discover(timeout=3, idle=0.5)
    macs = [d.mac for d in devices]
    assert sorted(macs) == sorted({*macs}) and len(macs) == 8
    box3 = next(d for d in devices if d.mac == "02:4F:4B:00:01:03")
    assert (box3.host_name, str(box3.ip), str(box3.interface)) == ("box-3", "10.1.1.3", "127.0.0.1")


def test_discover_with_nobody_answering_lasts_its_timeout() -> None:
    start = time.monotonic()
    assert addp.discover(timeout=0.5, idle=0.2) == []
    assert time.monotonic() - start >= 0.45


@pytest.mark.parametrize("use_eventfd", [True, False], ids=["eventfd in the loop", "library callback"])
def test_search_yields_each_device_once_as_it_answers(simulator: StartSimulator, use_eventfd: bool) -> None:
    simulator(DEVICES + REPEATING)

    async def run() -> list[str]:
        return [d.mac async for d in addp.search(timeout=1.5, _use_eventfd=use_eventfd)]

    before = open_descriptors()
    start = time.monotonic()
    macs = asyncio.run(run())
    assert 1.4 < time.monotonic() - start < 5.0  # until its timeout, then one stop
    assert len(macs) == 8 and len(set(macs)) == 8
    assert open_descriptors() == before


async def _take_first_and_leave(how: str) -> str:
    if how == "aclosing":
        async with contextlib.aclosing(addp.search(timeout=None)) as devices:
            async for device in devices:
                return device.mac
    elif how == "break":
        async for device in addp.search(timeout=None):
            first = device.mac
            break
        await asyncio.sleep(0.5)  # the loop closes the generator it left
        return first
    elif how == "exception":
        try:
            async for device in addp.search(timeout=None):
                raise LookupError(device.mac)
        except LookupError as error:
            await asyncio.sleep(0.5)
            return str(error)
    raise AssertionError("no device")


@pytest.mark.parametrize("how", ["aclosing", "break", "exception"])
def test_leaving_the_search_early_stops_it_and_closes_the_handle(simulator: StartSimulator, how: str) -> None:
    simulator(DEVICES)

    async def run() -> tuple[str, dict[str, int], dict[str, int]]:
        before = open_descriptors()  # the loop's own included
        mac = await _take_first_and_leave(how)
        return mac, before, open_descriptors()

    mac, before, after = asyncio.run(asyncio.wait_for(run(), 10))
    assert mac.startswith("02:4F:4B:00:01:")
    # After leaving, in the same loop: no socket or eventfd of the search left.
    assert after == before


def test_a_cancelled_search_stops(simulator: StartSimulator) -> None:
    simulator(DEVICES)

    async def forever() -> None:
        async for _ in addp.search(timeout=None):
            pass

    async def run() -> tuple[dict[str, int], dict[str, int]]:
        before = open_descriptors()
        task = asyncio.create_task(forever())
        await asyncio.sleep(0.5)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return before, open_descriptors()

    before, after = asyncio.run(asyncio.wait_for(run(), 10))
    assert after == before


def test_a_search_timeout_must_be_positive() -> None:
    async def run() -> None:
        async for _ in addp.search(timeout=0):
            pass

    with pytest.raises(ValueError):
        asyncio.run(run())


NO_INTERFACE = """
import asyncio, addp
async def collect():
    return [d async for d in addp.search(timeout=0.5)]
try:
    {call}
    print("no error")
except addp.Error as error:
    print(type(error).__name__, error.code, error.message)
"""


@pytest.mark.parametrize(
    "call",
    [
        pytest.param("addp.discover(timeout=0.5)", id="discover"),
        pytest.param("asyncio.run(collect())", id="search"),
    ],
)
def test_a_search_with_no_interface_up_is_an_error(call: str) -> None:
    # A namespace of its own in which not even loopback is up.
    import subprocess
    import sys

    run = subprocess.run(
        ["unshare", "-rn", sys.executable, "-c", NO_INTERFACE.format(call=call)],
        capture_output=True, text=True, timeout=30,
    )  # fmt: skip
    assert run.returncode == 0, run.stderr
    name, code, message = run.stdout.strip().split(" ", 2)
    assert (name, code) == ("Error", "-1") and message, run.stdout

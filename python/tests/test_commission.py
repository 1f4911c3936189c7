"""addp.commission: the shared table of outcomes, and devices put into service at once."""

from __future__ import annotations

import asyncio
import dataclasses
import os
import socket
import subprocess
import time
from collections.abc import Iterator
from ipaddress import IPv4Address
from pathlib import Path

import pytest

import addp
from addp._commission import Plan, Tally, run_commission, run_sequence
from conftest import StartSimulator, device_block

TABLE = Path(__file__).resolve().parents[2] / "tests" / "apply_outcomes.txt"

# The CLI's outcome key -> what commission does: the exception it raises.
RAISES: dict[str, type[addp.Error] | None] = {
    "applied": None,
    "refused": addp.Refused,
    "failed": addp.Error,
    "noAnswerAfterReboot": addp.NoAnswer,
    "readBackDifferent": addp.ReadBackDifferent,
}
# The CLI's step key -> commission's error.step.
STEPS = {"command": "command", "reboot": "reboot", "waitingAfterReboot": "waiting", "readBack": "read back"}


def expand(text: str) -> list[str]:
    out: list[str] = []
    if text == "-":
        return out
    for word in text.split():
        name, _, count = word.partition("*")
        out += [name] * int(count or 1)
    return out


def table() -> list[object]:
    rows: list[object] = []
    for line in TABLE.read_text().splitlines():
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        cells = [cell.strip() for cell in line.split("|")]
        assert len(cells) == 14, line
        rows.append(pytest.param(*cells[1:], id=cells[0]))
    return rows


def record(ip: str, mask: str, gateway: str, dhcp: bool) -> addp.Device:
    zero = IPv4Address(0)
    return addp.Device(
        mac="02:4F:4B:00:00:01", ip=IPv4Address(ip), mask=IPv4Address(mask), gateway=IPv4Address(gateway),
        dns=zero, interface=IPv4Address("127.0.0.1"), dhcp=dhcp, host_name="", domain="", product="",
        firmware="", hardware_type=0, hardware_revision=0, port_count=0, advisory=0, radazadu_port=0,
        present=frozenset({"mac", "ip", "mask", "gateway", "dhcp"}),
    )  # fmt: skip


class ScriptedDevice:
    """A device whose replies follow the table.

    Each send of a command takes the next of its results (the last one for
    every further send); settings a set command brings wait for a reboot
    that arrives; after each such reboot it is silent for a number of reads.
    """

    def __init__(self, set_results: str, reboot_results: str, silent: int, readback: str, error: str) -> None:
        self.set_results, self.reboot_results = expand(set_results), expand(reboot_results)
        self.silent, self.silent_left = silent, 0
        self.readback = readback
        self.code, self.message = (0, "") if error == "-" else (int(error.split(":")[0]), error.split(":", 1)[1])
        self.settings = record("10.1.0.1", "255.0.0.0", "10.0.0.1", False)
        self.pending: addp.Device | None = None
        self.calls: list[str] = []

    def _next(self, results: list[str]) -> str:
        return results[min(self.calls.count(self.calls[-1]) - 1, len(results) - 1)]

    @staticmethod
    def _result(result: str) -> int:
        return -2 if result == "lost" else int(result)

    def _set(self, **changes: object) -> int:
        result = self._next(self.set_results)
        if result in ("0", "-2"):
            self.pending = _replace(self.settings, **changes)
        return self._result(result)

    async def set_network(self, plan: Plan) -> int:
        self.calls.append("set-network")
        return self._set(ip=plan.ip, mask=plan.mask, gateway=plan.gateway, dhcp=False)

    async def set_dhcp(self) -> int:
        self.calls.append("dhcp")
        return self._set(dhcp=True)

    async def reboot(self) -> int:
        self.calls.append("reboot")
        result = self._next(self.reboot_results)
        if result in ("0", "-2"):
            if self.pending is not None:
                self.settings, self.pending = self.pending, None
            self.silent_left = self.silent
        return self._result(result)

    async def get_info(self) -> int | addp.Device:
        self.calls.append("info")
        if self.silent_left > 0:
            self.silent_left -= 1
            return -2
        if self.readback == "-":
            return self.settings
        field, value = self.readback.split("=")
        return _replace(self.settings, **{field: IPv4Address(value) if field != "dhcp" else value == "1"})

    def last_error(self) -> tuple[int, str]:
        return self.code, self.message


def _replace(device: addp.Device, **changes: object) -> addp.Device:
    return dataclasses.replace(device, **changes)


FIXED = Plan(False, IPv4Address("10.2.0.5"), IPv4Address("255.255.255.0"), IPv4Address("10.2.0.1"))


@pytest.mark.parametrize(
    "plan_kind, set_results, reboot_results, silent, readback, error, outcome, step, calls, sleeps, unconfirmed,"
    " runs, detail",
    table(),
)
def test_the_sequence_gives_each_outcome_of_the_table_the_cli_is_tested_against(
    plan_kind: str, set_results: str, reboot_results: str, silent: str, readback: str, error: str,
    outcome: str, step: str, calls: str, sleeps: str, unconfirmed: str, runs: str, detail: str,
) -> None:  # fmt: skip
    plan = Plan(dhcp=True) if plan_kind == "dhcp" else FIXED
    device = ScriptedDevice(set_results, reboot_results, int(silent), readback, error)
    before = device.settings  # what the search found
    tally = Tally()
    slept: list[str] = []

    async def sleep(seconds: float) -> None:
        slept.append(str(round(seconds * 1000)))

    async def run() -> addp.Device:
        return await run_sequence(device, plan, addp.Timing(), sleep, before, tally)

    expected = RAISES[outcome]
    if expected is None:
        assert asyncio.run(run()) == device.settings
    else:
        with pytest.raises(expected) as raised:
            asyncio.run(run())
        assert type(raised.value) is expected
        assert raised.value.step == STEPS[step]
        assert raised.value.unconfirmed == tally.unconfirmed
        if expected is addp.Refused:
            assert (raised.value.code, raised.value.message) == device.last_error()
        if detail != "-":
            assert raised.value.message == detail
    assert device.calls == expand(calls)
    assert slept == expand(sleeps)
    assert tally.unconfirmed == frozenset(expand(unconfirmed))
    assert tally.runs == int(runs)


class SilentAtFirst(ScriptedDevice):
    """A device that does not answer the first reads (lost search answers)."""

    def __init__(self, silent_first: int, settings: addp.Device) -> None:
        super().__init__("0", "0", 0, "-", "-")
        self.settings, self.silent_left = settings, silent_first


AS_PLANNED = record("10.2.0.5", "255.255.255.0", "10.2.0.1", False)
OLD = record("10.1.0.1", "255.0.0.0", "10.0.0.1", False)
SEQUENCE = ["set-network", "reboot", "info"]


# Before the sequence commission asks for the device by its MAC, as addp
# apply does for a device its search missed, and leaves alone one that is
# already as planned (addp apply's "unchanged").
@pytest.mark.parametrize(
    "silent_first, settings, calls, sleeps",
    [
        pytest.param(0, OLD, ["info", *SEQUENCE], [5000, 5000], id="found at once"),
        pytest.param(3, OLD, ["info"] * 4 + SEQUENCE, [500] * 3 + [5000, 5000], id="found at the last ask"),
        pytest.param(0, AS_PLANNED, ["info"], [], id="already as planned: nothing sent"),
        pytest.param(4, OLD, ["info"] * 4, [500] * 3, id="never found: nothing sent"),
    ],
)
def test_commission_first_finds_the_device(
    silent_first: int, settings: addp.Device, calls: list[str], sleeps: list[int]
) -> None:
    device = SilentAtFirst(silent_first, settings)
    slept: list[int] = []

    async def sleep(seconds: float) -> None:
        slept.append(round(seconds * 1000))

    async def run() -> addp.Device:
        return await run_commission(device, FIXED, addp.Timing(), sleep)

    if silent_first < 4:
        assert asyncio.run(run()) == AS_PLANNED
    else:
        with pytest.raises(addp.NoAnswer) as raised:
            asyncio.run(run())
        assert raised.value.step == "locate"
    assert device.calls == calls
    assert slept == sleeps


SHORT = addp.Timing(after_command=0.1, before_reboot=0.1, poll_pause=0.1)


def devices(n: int) -> str:
    return "".join(device_block(f"02:4F:4B:00:03:{i:02X}", ip="10.1.0.1", mask="255.0.0.0") for i in range(n))


async def commission_all(n: int) -> list[addp.Device]:
    return await asyncio.gather(
        *(
            addp.commission(f"02:4F:4B:00:03:{i:02X}", ip=f"10.4.0.{i + 10}", mask="255.255.0.0",
                            gateway="10.4.0.1", password="pw", timing=SHORT)
            for i in range(n)
        )
    )  # fmt: skip


def test_three_devices_gathered_take_about_the_time_of_one(simulator: StartSimulator) -> None:
    # Each device is silent for 1 s after its reboot.
    simulator(devices(3), "--password", "pw", "--reboot-silence-ms", "1000")
    start = time.monotonic()
    (one,) = asyncio.run(commission_all(1))
    single = time.monotonic() - start
    start = time.monotonic()
    three = asyncio.run(commission_all(3))
    gathered = time.monotonic() - start
    print(f"one device {single:.2f} s, three gathered {gathered:.2f} s")
    assert [str(d.ip) for d in three] == ["10.4.0.10", "10.4.0.11", "10.4.0.12"]
    assert all(str(d.gateway) == "10.4.0.1" and not d.dhcp for d in three)
    # One after another would take three times as long.
    assert gathered < 2 * single


def test_commission_with_dhcp(simulator: StartSimulator) -> None:
    simulator(devices(1), "--password", "pw", "--reboot-silence-ms", "300")
    device = asyncio.run(addp.commission("02:4F:4B:00:03:00", dhcp=True, password="pw", timing=SHORT))
    assert device.dhcp and "dhcp" in device.present


def test_commission_refused_sends_no_reboot(simulator: StartSimulator) -> None:
    sim = simulator(devices(1), "--password", "right")
    with pytest.raises(addp.Refused) as raised:
        asyncio.run(addp.commission("02:4F:4B:00:03:00", ip="10.4.0.9", mask="255.255.0.0", password="wrong"))
    assert raised.value.step == "command"
    assert (raised.value.result, raised.value.code, raised.value.message) == (1, 1, "Invalid password")
    sent = [line.split()[0] for line in sim.requests()]
    assert "set-network" in sent and "reboot" not in sent


@pytest.mark.parametrize(
    "arguments",
    [
        pytest.param({"dhcp": True, "ip": "10.0.0.5"}, id="dhcp with an address"),
        pytest.param({"ip": "10.0.0.5"}, id="a fixed address without a mask"),
        pytest.param({"ip": "10.0.0.5", "mask": "255.255.0.0", "gateway": "10.0.0"}, id="a malformed gateway"),
        pytest.param({}, id="nothing to set"),
    ],
)
def test_commission_refuses_what_is_not_a_plan(simulator: StartSimulator, arguments: dict[str, object]) -> None:
    sim = simulator(devices(1))
    with pytest.raises(ValueError):
        asyncio.run(addp.commission("02:4F:4B:00:03:00", password="pw", **arguments))  # type: ignore[arg-type]
    assert sim.requests() == []


PAUSES = addp.Timing(after_command=2, before_reboot=2, poll_pause=0.1)


@pytest.mark.parametrize(
    "cancel_after", [pytest.param(0.0, id="during the command"), pytest.param(0.5, id="during a pause")]
)
def test_a_cancelled_commission_ends_its_call_then_releases_the_handle(
    simulator: StartSimulator, cancel_after: float
) -> None:
    # The device takes 150 ms to reply to each request; the pauses after the
    # command are 2 s and 2 s. The cancel comes cancel_after once the
    # simulator has the settings command (after commission's first read).
    sim = simulator(devices(1), "--password", "pw", "--reply-delay-ms", "150")

    def sockets() -> int:
        count = 0
        for fd in os.listdir("/proc/self/fd"):
            try:
                count += os.readlink(f"/proc/self/fd/{fd}").startswith("socket:")
            except OSError:
                pass  # the descriptor of the listing itself
        return count

    async def run() -> tuple[int, int]:
        before = sockets()  # the loop's own included
        task = asyncio.create_task(
            addp.commission("02:4F:4B:00:03:00", ip="10.4.0.9", mask="255.255.0.0", password="pw", timing=PAUSES)
        )
        for _ in range(1000):
            if any(line.startswith("set-network") for line in sim.requests()):
                break
            await asyncio.sleep(0.005)
        await asyncio.sleep(cancel_after)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return before, sockets()

    before, after = asyncio.run(run())
    assert after == before
    sent = [line.split()[0] for line in sim.requests()]
    assert "set-network" in sent and "reboot" not in sent


@pytest.fixture
def five_percent_lost_each_way() -> Iterator[None]:
    """5 % of the ADDP datagrams dropped each way, in this test's own namespace only."""
    if sorted(name for _, name in socket.if_nameindex()) != ["lo"]:
        pytest.skip("not in a namespace of the test's own")
    rules = [
        "add table inet addp_loss",
        "add chain inet addp_loss out { type filter hook output priority 0; }",
        "add rule inet addp_loss out udp dport 2362 numgen random mod 100 lt 5 drop",
        "add rule inet addp_loss out udp sport 2362 numgen random mod 100 lt 5 drop",
    ]
    for rule in rules:
        if subprocess.run(["nft", *rule.split()], capture_output=True).returncode != 0:
            subprocess.run(["nft", "delete", "table", "inet", "addp_loss"], capture_output=True)
            pytest.skip(f"no nftables here: {rule}")
    yield
    subprocess.run(["nft", "delete", "table", "inet", "addp_loss"], check=True)


LOSSY = addp.Timing(after_command=0.1, before_reboot=0.1, poll_pause=0.1, repeat_pause=0.1, locate_pause=0.1)


def test_devices_end_as_planned_with_datagrams_lost(
    simulator: StartSimulator, five_percent_lost_each_way: None
) -> None:
    # A dropped request is one that could not be sent (-1) or that gets no
    # reply (-2), as is a dropped reply: each is repeated, and a device that
    # lost its settings command runs the sequence once more; every device
    # ends as planned.
    n = 40
    simulator(devices(n), "--password", "pw", "--reboot-silence-ms", "300")

    async def run() -> list[addp.Device]:
        return await asyncio.gather(
            *(
                addp.commission(f"02:4F:4B:00:03:{i:02X}", ip=f"10.4.0.{i + 10}", mask="255.255.0.0",
                                gateway="10.4.0.1", password="pw", timing=LOSSY)
                for i in range(n)
            )
        )  # fmt: skip

    done = asyncio.run(run())
    assert [str(d.ip) for d in done] == [f"10.4.0.{i + 10}" for i in range(n)]
    assert all(str(d.mask) == "255.255.0.0" and str(d.gateway) == "10.4.0.1" for d in done)

"""addp.commission: the shared table of outcomes, and devices put into service at once."""

from __future__ import annotations

import asyncio
import dataclasses
import os
import time
from ipaddress import IPv4Address
from pathlib import Path

import pytest

import addp
from addp._commission import Plan, run_sequence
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
        assert len(cells) == 12, line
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
    """A device as the sequence sees it: it takes what it accepts and reads back what it took."""

    def __init__(self, set_result: int, reboot_result: int, silent: int, readback: str, error: str) -> None:
        self.set_result, self.reboot_result, self.silent = set_result, reboot_result, silent
        self.readback = readback
        self.code, self.message = (0, "") if error == "-" else (int(error.split(":")[0]), error.split(":", 1)[1])
        self.settings = record("10.1.0.1", "255.0.0.0", "10.0.0.1", False)
        self.calls: list[str] = []

    def _take(self, **changes: object) -> None:
        if self.set_result in (0, -2):
            self.settings = _replace(self.settings, **changes)

    async def set_network(self, plan: Plan) -> int:
        self.calls.append("set-network")
        self._take(ip=plan.ip, mask=plan.mask, gateway=plan.gateway, dhcp=False)
        return self.set_result

    async def set_dhcp(self) -> int:
        self.calls.append("dhcp")
        self._take(dhcp=True)
        return self.set_result

    async def reboot(self) -> int:
        self.calls.append("reboot")
        return self.reboot_result

    async def get_info(self) -> int | addp.Device:
        self.calls.append("info")
        if self.silent > 0:
            self.silent -= 1
            return -2
        if self.readback == "-":
            return self.settings
        field, value = self.readback.split("=")
        return _replace(self.settings, **{field: IPv4Address(value) if field != "dhcp" else value == "1"})

    def last_error(self) -> tuple[int, str]:
        return self.code, self.message


def _replace(device: addp.Device, **changes: object) -> addp.Device:
    return dataclasses.replace(device, **changes)


@pytest.mark.parametrize(
    "plan_kind, set_result, reboot_result, silent, readback, error, outcome, step, calls, sleeps, detail", table()
)
def test_the_sequence_gives_each_outcome_of_the_table_the_cli_is_tested_against(
    plan_kind: str, set_result: str, reboot_result: str, silent: str, readback: str, error: str,
    outcome: str, step: str, calls: str, sleeps: str, detail: str,
) -> None:  # fmt: skip
    plan = (
        Plan(dhcp=True)
        if plan_kind == "dhcp"
        else Plan(False, IPv4Address("10.2.0.5"), IPv4Address("255.255.255.0"), IPv4Address("10.2.0.1"))
    )
    device = ScriptedDevice(int(set_result), int(reboot_result), int(silent), readback, error)
    slept: list[str] = []

    async def sleep(seconds: float) -> None:
        slept.append(str(round(seconds * 1000)))

    async def run() -> addp.Device:
        return await run_sequence(device, plan, addp.Timing(), sleep)

    expected = RAISES[outcome]
    if expected is None:
        assert asyncio.run(run()) == device.settings
    else:
        with pytest.raises(expected) as raised:
            asyncio.run(run())
        assert type(raised.value) is expected
        assert raised.value.step == STEPS[step]
        if expected is addp.Refused:
            assert (raised.value.code, raised.value.message) == device.last_error()
        if detail != "-":
            assert raised.value.message == detail
    assert device.calls == expand(calls)
    assert slept == expand(sleeps)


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
    "cancel_after", [pytest.param(0.05, id="during the command"), pytest.param(0.5, id="during a pause")]
)
def test_a_cancelled_commission_ends_its_call_then_releases_the_handle(
    simulator: StartSimulator, cancel_after: float
) -> None:
    # The device takes 150 ms to reply to each command; the pauses after it
    # are 2 s and 2 s.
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
        await asyncio.sleep(cancel_after)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        return before, sockets()

    before, after = asyncio.run(run())
    assert after == before
    sent = [line.split()[0] for line in sim.requests()]
    assert "set-network" in sent and "reboot" not in sent

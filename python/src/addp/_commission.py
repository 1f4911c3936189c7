"""Putting one device into service: the sequence of ``addp apply``.

First the device's data, asked for by its MAC (up to 4 times 500 ms apart);
a device that already has the settings is left alone. Then the settings
command, 5 s and 5 s of pauses, the reboot command, the device's data at
once and up to 60 more times 1 s apart until it answers, and what it
answers compared with what was asked. A command with no reply (-2) or that
could not be sent (-1) goes out again up to 3 times, 500 ms apart; no reply
through every repeat counts as accepted (a device that is rebooting is
silent), and is kept as unconfirmed. A read-back that shows the settings
the device had before runs the sequence once more. The steps run on a
`Link` (the library's calls on a handle of their own, each in the loop's
executor) and the pauses on an awaitable sleep, so that many devices run at
once under ``asyncio.gather`` and tests can replace both.

tests/apply_outcomes.txt is the table of outcomes that both this sequence
and the addp command's are tested against.
"""

from __future__ import annotations

import asyncio
import ctypes
from collections.abc import Awaitable, Callable
from dataclasses import dataclass
from ipaddress import IPv4Address
from typing import Protocol

from ._api import error_for, get_info, resolve_password
from ._device import Device, parse_ipv4, parse_mac, wire_ipv4
from ._errors import Error, NoAnswer, ReadBackDifferent
from ._native import Handle, MacAddress

__all__ = ["Timing", "Plan", "Link", "Tally", "commission", "locate", "run_commission", "run_sequence", "differences"]

Sleep = Callable[[float], Awaitable[object]]


@dataclass(frozen=True)
class Timing:
    """The pauses and limits of the sequence, in seconds (Setupra's by default)."""

    after_command: float = 5.0
    """After the accepted settings command."""
    before_reboot: float = 5.0
    """Then before the reboot command."""
    poll_pause: float = 1.0
    """Between two reads of the device's data after the reboot."""
    further_polls: int = 60
    """Reads after the first one, at most, before giving up."""
    command_repeats: int = 3
    """Further sends of a command that got no reply or could not be sent."""
    repeat_pause: float = 0.5
    """Between two sends of one command."""
    retry_old_settings: bool = True
    """Run the sequence once more when the device reads back its old settings."""
    locate_tries: int = 4
    """Requests for the device's data before the sequence, at most."""
    locate_pause: float = 0.5
    """Between two of those requests."""


@dataclass(frozen=True)
class Plan:
    """What a device is to be given: DHCP, or a fixed address, mask and gateway."""

    dhcp: bool
    ip: IPv4Address = IPv4Address(0)
    mask: IPv4Address = IPv4Address(0)
    gateway: IPv4Address = IPv4Address(0)


class Link(Protocol):
    """The device calls of one sequence; each returns the library's result."""

    async def set_network(self, plan: Plan) -> int: ...

    async def set_dhcp(self) -> int: ...

    async def reboot(self) -> int: ...

    async def get_info(self) -> int | Device:
        """The device, or the call's failed result."""
        ...

    def last_error(self) -> tuple[int, str]: ...


def differences(plan: Plan, device: Device) -> str:
    """What differs between the plan and the device's record; empty if nothing.

    DHCP on for a DHCP plan; for a fixed plan the same IP address, mask and
    gateway, and DHCP not on.
    """
    present = device.present
    dhcp_on = "dhcp" in present and device.dhcp
    found: list[str] = []
    if plan.dhcp:
        if not dhcp_on:
            found.append("DHCP off" if "dhcp" in present else "DHCP not reported")
        return "; ".join(found)
    for field, name, planned in (
        ("ip", "IP address", plan.ip),
        ("mask", "subnet mask", plan.mask),
        ("gateway", "gateway", plan.gateway),
    ):
        value: IPv4Address = getattr(device, field)
        if field not in present:
            found.append(f"{name} not reported")
        elif value != planned:
            found.append(f"{name} {value}, planned {planned}")
    if dhcp_on:
        found.append("DHCP on")
    return "; ".join(found)


def _accepted(result: int) -> bool:
    return result in (0, -2)


def same_settings(a: Device, b: Device) -> bool:
    """Whether two records show the same IP settings (address, mask, gateway, DHCP)."""
    fields = ("ip", "mask", "gateway", "dhcp")
    if any((field in a.present) != (field in b.present) for field in fields):
        return False
    return all(field not in a.present or getattr(a, field) == getattr(b, field) for field in fields)


@dataclass
class Tally:
    """What a sequence sent, filled in as it runs."""

    command_sends: int = 0
    reboot_sends: int = 0
    runs: int = 0
    unconfirmed: frozenset[str] = frozenset()
    """The last run's commands ("command", "reboot") without a reply through every repeat."""


async def _send(command: Callable[[], Awaitable[int]], timing: Timing, sleep: Sleep) -> int:
    # A request that could not be sent (-1) never went out: it is tried again
    # as one without a reply is. One that went out without a reply and then
    # could not be sent again is one without a reply: the device may have it.
    result = await command()
    went_out = result == -2
    repeat = 0
    while result in (-1, -2) and repeat < timing.command_repeats:
        repeat += 1
        await sleep(timing.repeat_pause)
        result = await command()
        went_out = went_out or result == -2
    return -2 if result == -1 and went_out else result


async def run_sequence(
    link: Link, plan: Plan, timing: Timing, sleep: Sleep, before: Device | None = None, tally: Tally | None = None
) -> Device:
    """The sequence on a link; the device as read back, or an exception.

    ``before`` is the device's record before the sequence, for the check of a
    read-back that shows it still. The exception's ``unconfirmed`` names the
    commands of the last run that got no reply.
    """
    sent = tally if tally is not None else Tally()
    try:
        return await _sequence(link, plan, timing, sleep, before, sent)
    except Error as error:
        error.unconfirmed = sent.unconfirmed
        raise


async def _sequence(link: Link, plan: Plan, timing: Timing, sleep: Sleep, before: Device | None, sent: Tally) -> Device:
    def failed(result: int, step: str) -> Error:
        code, message = link.last_error()
        return error_for(result, code, message, step=step)

    async def settings_command() -> int:
        sent.command_sends += 1
        return await (link.set_dhcp() if plan.dhcp else link.set_network(plan))

    async def reboot_command() -> int:
        sent.reboot_sends += 1
        return await link.reboot()

    while True:
        sent.runs += 1
        sent.unconfirmed = frozenset()
        result = await _send(settings_command, timing, sleep)
        if not _accepted(result):
            raise failed(result, "command")
        if result == -2:
            sent.unconfirmed = frozenset({"command"})
        await sleep(timing.after_command)
        await sleep(timing.before_reboot)

        result = await _send(reboot_command, timing, sleep)
        if not _accepted(result):
            raise failed(result, "reboot")
        if result == -2:
            sent.unconfirmed |= {"reboot"}

        answer = await link.get_info()
        further = 0
        while not isinstance(answer, Device) and further < timing.further_polls:
            further += 1
            await sleep(timing.poll_pause)
            answer = await link.get_info()
        if not isinstance(answer, Device):
            _, message = link.last_error()
            raise NoAnswer(-2, f"no answer after the reboot ({message or 'Operation timed out'})", step="waiting")

        detail = differences(plan, answer)
        if not detail:
            return answer
        # Its old settings still: the settings command (or the reboot that
        # makes them apply) did not arrive. Once more.
        old = before is not None and same_settings(answer, before)
        if old and sent.runs == 1 and timing.retry_old_settings:
            continue
        raise ReadBackDifferent(answer, "still its old settings: " + detail if old else detail)


async def locate(link: Link, timing: Timing, sleep: Sleep) -> Device:
    """The device's data, asked for up to ``timing.locate_tries`` times; NoAnswer (step "locate") if none."""
    result = -2
    for attempt in range(max(timing.locate_tries, 1)):
        if attempt:
            await sleep(timing.locate_pause)
        answer = await link.get_info()
        if isinstance(answer, Device):
            return answer
        result = answer
    code, message = link.last_error()
    raise error_for(result, code, message, step="locate")


async def run_commission(link: Link, plan: Plan, timing: Timing, sleep: Sleep) -> Device:
    """The device found, then left alone when it is as planned, else the sequence."""
    before = await locate(link, timing, sleep)
    if not differences(plan, before):
        return before
    return await run_sequence(link, plan, timing, sleep, before)


async def _in_executor(function: Callable[..., object], *args: object) -> object:
    # A call that has begun runs to its end (at most a few hundred ms) even
    # when the sequence is cancelled: the handle and the password buffer
    # are released only after it.
    task = asyncio.ensure_future(asyncio.to_thread(function, *args))
    try:
        return await asyncio.shield(task)
    except asyncio.CancelledError:
        while not task.done():
            try:
                await asyncio.shield(task)
            except asyncio.CancelledError:
                pass
        raise


def _result(value: object) -> int:
    assert isinstance(value, int)
    return value


class _LibraryLink:
    """The calls on an ADDP handle of the sequence's own, each in the executor."""

    def __init__(self, handle: Handle, mac: MacAddress, password: ctypes.Array[ctypes.c_char]) -> None:
        self.handle = handle
        self.mac = mac
        self.password = password

    async def set_network(self, plan: Plan) -> int:
        h = self.handle
        values = (wire_ipv4(plan.ip), wire_ipv4(plan.mask), wire_ipv4(plan.gateway))
        return _result(await _in_executor(h.lib.ADDPSetNetwork, h.value, ctypes.byref(self.mac), *values, self.password))

    async def set_dhcp(self) -> int:
        h = self.handle
        return _result(await _in_executor(h.lib.ADDPSetDHCP, h.value, ctypes.byref(self.mac), 1, self.password))

    async def reboot(self) -> int:
        h = self.handle
        return _result(await _in_executor(h.lib.ADDPRebootDevice, h.value, ctypes.byref(self.mac), self.password))

    async def get_info(self) -> int | Device:
        answer = await _in_executor(get_info, self.handle, self.mac)
        assert isinstance(answer, (int, Device))
        return answer

    def last_error(self) -> tuple[int, str]:
        return self.handle.last_error()


async def commission(
    mac: str | bytes,
    *,
    ip: str | IPv4Address | None = None,
    mask: str | IPv4Address | None = None,
    gateway: str | IPv4Address | None = None,
    dhcp: bool = False,
    password: str | bytes | None = None,
    timing: Timing = Timing(),
    sleep: Sleep = asyncio.sleep,
) -> Device:
    """Puts one device into service, as ``addp apply`` does.

    Reads the device first (asked for by its MAC up to 4 times, 500 ms
    apart); one that already has the settings is returned as it is, with
    nothing sent. Otherwise sends the settings (``dhcp=True``, or a fixed
    ``ip`` and ``mask`` with ``gateway``, None meaning none: 0.0.0.0),
    waits 5 s and 5 s, reboots the device, waits until it answers again (up
    to 60 more reads 1 s apart) and returns the device as read back. It
    takes some 11 s for a device that answers at once after the reboot;
    ``asyncio.gather`` runs many devices in about the time of one.

    A command that gets no reply, or could not be sent, goes out again up
    to 3 times 500 ms apart; no reply through every repeat counts as
    accepted (the read-back decides). A device that reads back the settings
    it had before runs the sequence once more.

    Raises NoAnswer when the device does not answer before (``step``
    "locate") or after the reboot ("waiting"), Refused (a wrong password:
    the device's code and text) when the settings or the reboot command is
    refused ("command", "reboot"), ReadBackDifferent when it answers with
    other settings ("read back"; "still its old settings: ..." when the
    second run did not change them either), Error for a local failure. An
    exception's ``unconfirmed`` names the commands that got no reply
    ("command": the settings may apply at its next reboot; "reboot").
    ValueError for a malformed argument, before anything is sent.
    ``password=None`` sends the default password of the settings file
    (addp.conf). ``timing`` and ``sleep`` replace the pauses and repeats
    (tests, or a device that needs longer).
    """
    address = parse_mac(mac)
    if not isinstance(dhcp, bool):
        raise TypeError("dhcp is True or False")
    if dhcp:
        if ip is not None or mask is not None or gateway is not None:
            raise ValueError("dhcp=True takes no ip, mask or gateway")
        plan = Plan(dhcp=True)
    else:
        if ip is None or mask is None:
            raise ValueError("a fixed address needs ip and mask (or dhcp=True)")
        plan = Plan(
            dhcp=False,
            ip=parse_ipv4(ip, "ip"),
            mask=parse_ipv4(mask, "mask"),
            gateway=parse_ipv4(gateway, "gateway") if gateway is not None else IPv4Address(0),
        )
    with resolve_password(password) as secret, Handle() as handle:
        return await run_commission(_LibraryLink(handle, address, secret), plan, timing, sleep)

"""The synchronous calls: one search, one device's data, the three commands."""

from __future__ import annotations

import ctypes
import math
from collections.abc import Iterator
from contextlib import contextmanager
from ipaddress import IPv4Address

from ._device import Device, parse_ipv4, parse_mac, password_buffer, wire_ipv4
from ._errors import Error, NoAnswer, Refused
from ._native import DeviceRecord, Handle, MacAddress, library
from ._settings import default_password

__all__ = [
    "discover",
    "info",
    "set_network",
    "set_dhcp",
    "reboot",
    "error_for",
    "raise_for",
    "get_info",
    "resolve_password",
    "take_results",
]

_TIMED_OUT = -2
_BATCH = 64


def error_for(result: int, code: int, message: str, *, step: str | None = None) -> Error:
    """The exception that fits a failed call's result and the last error then.

    1 to 255 is the device's refusal; -2, and -1 when the last error says
    "timed out" (a locate step that found no answer), is NoAnswer; any other
    failure is an Error with the library's last error.
    """
    if result > 0:
        return Refused(result, code, message, step=step)
    if result == _TIMED_OUT or code == _TIMED_OUT:
        return NoAnswer(_TIMED_OUT, message or "Operation timed out", step=step)
    if code == 0:
        # Failed on this side before the library recorded a cause.
        code, message = -1, "the ADDP library call failed"
    return Error(code, message, step=step)


def raise_for(handle: Handle, result: int, *, step: str | None = None) -> None:
    """Raises the exception that fits a call's result; returns for 0."""
    if result == 0:
        return
    code, message = handle.last_error()
    raise error_for(result, code, message, step=step)


@contextmanager
def resolve_password(password: str | bytes | None) -> Iterator[ctypes.Array[ctypes.c_char]]:
    """The command's password in a buffer wiped after use; None: the default."""
    if password is None:
        password = default_password(library().path)
    with password_buffer(password) as buffer:
        del password
        yield buffer


def _milliseconds(seconds: float, what: str) -> int:
    if not isinstance(seconds, (int, float)) or isinstance(seconds, bool):
        raise TypeError(f"{what} is a number of seconds")
    if not math.isfinite(seconds) or seconds <= 0:
        raise ValueError(f"{what} must be more than 0 seconds")
    ms = max(1, round(seconds * 1000))
    if ms >= 0xFFFFFFFF:
        raise ValueError(f"{what} is too long")
    return ms


def take_results(handle: Handle) -> list[DeviceRecord]:
    """Every record waiting in the handle's queue, in arrival order."""
    records: list[DeviceRecord] = []
    batch = (DeviceRecord * _BATCH)()
    while True:
        n = int(handle.lib.ADDPGetSearchResults(handle.value, batch, _BATCH))
        if n <= 0:
            return records
        for i in range(n):
            records.append(DeviceRecord.from_buffer_copy(batch[i]))


def discover(timeout: float = 3.0, idle: float = 1.0) -> list[Device]:
    """Searches every local IPv4 network and returns the devices that answer.

    The search ends ``idle`` seconds after the last answer came, or
    ``timeout`` seconds after it started, whichever is first; with no device
    answering it lasts the whole timeout. Each device is listed once, in the
    order its answer came. Raises Error when the search cannot run (no
    interface up), ValueError for a time that is not more than 0.
    """
    total_ms = _milliseconds(timeout, "timeout")
    idle_ms = _milliseconds(idle, "idle")
    with Handle() as handle:
        found = int(handle.lib.ADDPStartSyncSearchEx(handle.value, idle_ms, total_ms))
        if found < 0:
            raise_for(handle, found)
        return [Device._from_record(record) for record in take_results(handle)]


def get_info(handle: Handle, mac: MacAddress) -> int | Device:
    record = DeviceRecord()
    result = int(handle.lib.ADDPGetDeviceInfo(handle.value, ctypes.byref(mac), ctypes.byref(record)))
    return Device._from_record(record) if result == 0 else result


def info(mac: str | bytes) -> Device:
    """Reads one device's data: what it answers to a search for its MAC address.

    ``mac`` is text (colons or dashes, any case) or 6 bytes. The device has
    one short wait (200 ms) to answer. Raises NoAnswer when it does not,
    ValueError for a malformed MAC address (before anything is sent).
    """
    address = parse_mac(mac)
    with Handle() as handle:
        result = get_info(handle, address)
        if isinstance(result, Device):
            return result
        raise_for(handle, result)
        raise AssertionError("unreachable")  # raise_for raised


def set_network(
    mac: str | bytes,
    ip: str | IPv4Address,
    mask: str | IPv4Address,
    gateway: str | IPv4Address,
    *,
    password: str | bytes | None = None,
) -> None:
    """Gives a device a fixed IP address, subnet mask and gateway.

    The device applies them at its next reboot (see `reboot`, or
    `commission` for the whole sequence). ``password`` is the device's root
    password; None sends the default password of the settings file
    (addp.conf). Raises Refused when the device refuses (a wrong password:
    its error code and text), NoAnswer when no reply came within the
    library's one wait (the device may have taken the settings all the
    same), ValueError for a malformed argument (before anything is sent).
    """
    address = parse_mac(mac)
    values = [wire_ipv4(parse_ipv4(v, name)) for v, name in ((ip, "ip"), (mask, "mask"), (gateway, "gateway"))]
    with resolve_password(password) as secret, Handle() as handle:
        result = int(handle.lib.ADDPSetNetwork(handle.value, ctypes.byref(address), *values, secret))
        raise_for(handle, result)


def set_dhcp(mac: str | bytes, enabled: bool = True, *, password: str | bytes | None = None) -> None:
    """Switches a device's DHCP client on (or off with ``enabled=False``).

    Takes effect at the device's next reboot. Password, errors and refusals
    as for `set_network`.
    """
    address = parse_mac(mac)
    if not isinstance(enabled, bool):
        raise TypeError("enabled is True or False")
    with resolve_password(password) as secret, Handle() as handle:
        result = int(handle.lib.ADDPSetDHCP(handle.value, ctypes.byref(address), 1 if enabled else 0, secret))
        raise_for(handle, result)


def reboot(mac: str | bytes, *, password: str | bytes | None = None) -> None:
    """Asks a device to reboot. Password, errors and refusals as for `set_network`."""
    address = parse_mac(mac)
    with resolve_password(password) as secret, Handle() as handle:
        result = int(handle.lib.ADDPRebootDevice(handle.value, ctypes.byref(address), secret))
        raise_for(handle, result)

"""The device record as a Python value, and the checks of the arguments."""

from __future__ import annotations

import ctypes
import re
import sys
from collections.abc import Iterator
from contextlib import contextmanager
from dataclasses import dataclass
from ipaddress import IPv4Address

from ._native import DeviceRecord, MacAddress

__all__ = ["Device", "parse_mac", "format_mac", "parse_ipv4", "wire_ipv4", "password_buffer", "MAX_PASSWORD"]

#: The longest password a command takes, in bytes.
MAX_PASSWORD = 255

# presentFields bit -> the Device attribute it vouches for.
_FIELD_BITS: tuple[tuple[int, str], ...] = (
    (0x0001, "mac"),
    (0x0002, "ip"),
    (0x0004, "mask"),
    (0x0008, "gateway"),
    (0x0010, "dns"),
    (0x0020, "dhcp"),
    (0x0040, "radazadu_port"),
    (0x0080, "host_name"),
    (0x0100, "domain"),
    (0x0200, "hardware_type"),
    (0x0400, "hardware_revision"),
    (0x0800, "firmware"),
    (0x1000, "product"),
    (0x2000, "port_count"),
    (0x4000, "advisory"),
)


@dataclass(frozen=True)
class Device:
    """One device as it answered: a copy of the library's device record.

    A field the answer did not carry holds 0, 0.0.0.0, False or "" and is
    missing from ``present``; ``product`` and ``port_count`` may come from the
    library's product table when the device did not send them (they are then
    in ``present`` all the same). Texts come from the network: bytes that are
    not UTF-8 are kept with the ``surrogateescape`` handler, so
    ``text.encode("utf-8", "surrogateescape")`` gives the device's bytes back.
    Treat them as plain text, never as markup or a command.
    """

    mac: str
    """The MAC address, ``02:DA:20:3A:00:01`` form (upper case)."""
    ip: IPv4Address
    mask: IPv4Address
    gateway: IPv4Address
    dns: IPv4Address
    interface: IPv4Address
    """The local interface address whose socket received the answer."""
    dhcp: bool
    host_name: str
    domain: str
    product: str
    firmware: str
    hardware_type: int
    hardware_revision: int
    port_count: int
    advisory: int
    radazadu_port: int
    """TCP port of the device's RadaZadu service."""
    present: frozenset[str]
    """The names of the fields above that the answer carried."""

    @classmethod
    def _from_record(cls, record: DeviceRecord) -> Device:
        bits = int(record.presentFields)

        def address(value: ctypes.Array[ctypes.c_uint8]) -> IPv4Address:
            return IPv4Address(bytes(value))

        def text(value: bytes) -> str:
            # A c_char array reads up to its first NUL.
            return value.decode("utf-8", "surrogateescape")

        return cls(
            mac=format_mac(bytes(record.macAddress)),
            ip=address(record.ipAddress),
            mask=address(record.subnetMask),
            gateway=address(record.gatewayAddress),
            dns=address(record.dnsAddress),
            interface=address(record.interfaceAddress),
            dhcp=record.dhcpEnabled == 1,
            host_name=text(record.hostName),
            domain=text(record.domain),
            product=text(record.productName),
            firmware=text(record.firmwareRevision),
            hardware_type=int(record.hardwareType),
            hardware_revision=int(record.hardwareRevision),
            port_count=int(record.portCount),
            advisory=int(record.advisory),
            radazadu_port=int(record.radaZaduPort),
            present=frozenset(name for bit, name in _FIELD_BITS if bits & bit),
        )


_MAC_TEXT = re.compile(r"[0-9A-Fa-f]{2}([:-])[0-9A-Fa-f]{2}(?:\1[0-9A-Fa-f]{2}){4}")


def format_mac(mac: bytes) -> str:
    """``02:DA:20:3A:00:01`` from six bytes."""
    return ":".join(f"{b:02X}" for b in mac)


def parse_mac(mac: str | bytes | bytearray) -> MacAddress:
    """A MAC address from text (colons or dashes, any case) or six bytes.

    Raises ValueError for anything else and for FF:FF:FF:FF:FF:FF, which
    names every device and so no single one; TypeError for another type.
    """
    if isinstance(mac, str):
        if not _MAC_TEXT.fullmatch(mac):
            raise ValueError(f"not a MAC address: {mac!r} (write it 02:DA:20:3A:00:01 or 02-DA-20-3A-00-01)")
        raw = bytes(int(mac[i : i + 2], 16) for i in range(0, 17, 3))
    elif isinstance(mac, (bytes, bytearray)):
        if len(mac) != 6:
            raise ValueError(f"a MAC address is 6 bytes, not {len(mac)}")
        raw = bytes(mac)
    else:
        raise TypeError(f"a MAC address is text or bytes, not {type(mac).__name__}")
    if raw == b"\xff" * 6:
        raise ValueError("FF:FF:FF:FF:FF:FF stands for every device: name one device")
    result = MacAddress()
    ctypes.memmove(result.bytes, raw, 6)
    return result


def parse_ipv4(value: str | IPv4Address, what: str) -> IPv4Address:
    """An IPv4 address from text or an IPv4Address; ValueError if malformed."""
    if isinstance(value, IPv4Address):
        return value
    if isinstance(value, str):
        try:
            return IPv4Address(value)
        except ValueError:
            raise ValueError(f"{what}: not an IPv4 address: {value!r}") from None
    raise TypeError(f"{what}: an IPv4 address is text or IPv4Address, not {type(value).__name__}")


def wire_ipv4(address: IPv4Address) -> int:
    """The 32-bit value whose bytes in memory are the address's octets in order."""
    return int.from_bytes(address.packed, sys.byteorder)


@contextmanager
def password_buffer(password: str | bytes) -> Iterator[ctypes.Array[ctypes.c_char]]:
    """The password in a NUL-terminated buffer that is wiped when left.

    The text is checked first: at most 255 bytes of UTF-8, no NUL byte.
    """
    if isinstance(password, str):
        encoded = password.encode("utf-8")
    elif isinstance(password, (bytes, bytearray)):
        encoded = bytes(password)
    else:
        raise TypeError(f"a password is text or bytes, not {type(password).__name__}")
    if len(encoded) > MAX_PASSWORD:
        raise ValueError(f"the password is longer than {MAX_PASSWORD} bytes")
    if b"\0" in encoded:
        raise ValueError("the password holds a NUL byte")
    buffer = ctypes.create_string_buffer(MAX_PASSWORD + 1)
    ctypes.memmove(buffer, encoded, len(encoded))
    del encoded
    try:
        yield buffer
    finally:
        ctypes.memset(buffer, 0, MAX_PASSWORD + 1)

"""The device record as Python reads it, and the arguments it refuses."""

from __future__ import annotations

import dataclasses
from ipaddress import IPv4Address

import pytest

import addp
from conftest import StartSimulator, device_block

FULL = device_block(
    "02:da:20:3a:00:01",
    ip="192.168.10.21",
    mask="255.255.255.0",
    gateway="192.168.10.1",
    dns="192.168.10.2",
    dhcp=1,
    host_name="packing-ts4",
    domain="plant.example",
    product="ReriRerure TS 16",
    hardware_type=2,
    hardware_revision=3,
    firmware="OKU-FW 3.1.7",
    port_count=12,
    advisory=513,
    radazadu_port=771,
)


def test_every_field_of_a_full_answer(simulator: StartSimulator) -> None:
    simulator(FULL)
    device = addp.info("02:DA:20:3A:00:01")
    assert device == addp.Device(
        mac="02:DA:20:3A:00:01",
        ip=IPv4Address("192.168.10.21"),
        mask=IPv4Address("255.255.255.0"),
        gateway=IPv4Address("192.168.10.1"),
        dns=IPv4Address("192.168.10.2"),
        interface=IPv4Address("127.0.0.1"),
        dhcp=True,
        host_name="packing-ts4",
        domain="plant.example",
        product="ReriRerure TS 16",
        firmware="OKU-FW 3.1.7",
        hardware_type=2,
        hardware_revision=3,
        port_count=12,  # as sent, even where the product table says otherwise
        advisory=513,
        radazadu_port=771,
        present=frozenset(
            "mac ip mask gateway dns dhcp host_name domain product firmware hardware_type "
            "hardware_revision port_count advisory radazadu_port".split()
        ),
    )
    with pytest.raises(dataclasses.FrozenInstanceError):
        device.ip = IPv4Address("10.0.0.1")  # type: ignore[misc]


# One answer a row: the device's keys (the device file in this encoding),
# the fields expected, and which fields the answer carried.
ANSWERS = [
    pytest.param(
        {},
        "utf-8",
        {"ip": IPv4Address(0), "dhcp": False, "host_name": "", "product": "", "port_count": 0},
        {"mac"},
        id="only a MAC: every other field empty and not present",
    ),
    pytest.param(
        {"hardware_type": 9},
        "utf-8",
        {"product": "ReriRerure TS 4", "port_count": 4},
        {"mac", "hardware_type", "product", "port_count"},
        id="product and ports from the library's table",
    ),
    pytest.param({"dhcp": 2}, "utf-8", {"dhcp": False}, {"mac", "dhcp"}, id="only 1 means DHCP on"),
    pytest.param(
        {"host_name": "caf\xe9"},
        "latin-1",
        {"host_name": "caf\udce9"},
        {"mac", "host_name"},
        id="a text that is not UTF-8 kept with surrogateescape",
    ),
    pytest.param(
        {"host_name": "Z\xfcrich-1"}, "utf-8", {"host_name": "Z\xfcrich-1"}, {"mac", "host_name"}, id="UTF-8 text"
    ),
]


@pytest.mark.parametrize("keys, encoding, expected, present", ANSWERS)
def test_fields_of_an_answer(
    simulator: StartSimulator,
    keys: dict[str, object],
    encoding: str,
    expected: dict[str, object],
    present: set[str],
) -> None:
    simulator(device_block("02:4F:4B:00:00:07", **keys).encode(encoding))
    device = addp.info("02:4f:4b:00:00:07")
    for name, value in expected.items():
        assert getattr(device, name) == value, name
    assert device.present == present
    if "host_name" in keys:
        # The device's bytes come back whole.
        assert device.host_name.encode("utf-8", "surrogateescape") == str(keys["host_name"]).encode(encoding)


@pytest.mark.parametrize(
    "mac",
    [
        "02:4F:4B:00:00:01",
        "02-4f-4b-00-00-01",
        "02:4f:4B:00:00:01",
        b"\x02\x4f\x4b\x00\x00\x01",
        bytearray(b"\x02\x4f\x4b\x00\x00\x01"),
    ],
)
def test_a_mac_in_any_accepted_form(simulator: StartSimulator, mac: str | bytes) -> None:
    simulator(device_block("02:4F:4B:00:00:01"))
    assert addp.info(mac).mac == "02:4F:4B:00:00:01"


MALFORMED = [
    pytest.param(lambda: addp.info("02:4F:4B:00:00"), id="MAC too short"),
    pytest.param(lambda: addp.info("02:4F:4B:00-00:01"), id="MAC with mixed separators"),
    pytest.param(lambda: addp.info("024F4B000001"), id="MAC without separators"),
    pytest.param(lambda: addp.info("02:4F:4B:00:00:0G"), id="MAC not hex"),
    pytest.param(lambda: addp.info(b"\x02\x4f\x4b"), id="MAC of 3 bytes"),
    pytest.param(lambda: addp.info("FF:FF:FF:FF:FF:FF"), id="the all-devices MAC"),
    pytest.param(
        lambda: addp.set_network("02:4F:4B:00:00:01", "10.0.0.256", "255.0.0.0", "10.0.0.1", password="pw"),
        id="IP out of range",
    ),
    pytest.param(
        lambda: addp.set_network("02:4F:4B:00:00:01", "10.0.0.5", "255.0.0", "10.0.0.1", password="pw"),
        id="mask with three parts",
    ),
    pytest.param(lambda: addp.reboot("02:4F:4B:00:00:01", password="x" * 256), id="password of 256 bytes"),
    pytest.param(lambda: addp.reboot("02:4F:4B:00:00:01", password="a\0b"), id="password with a NUL"),
    pytest.param(lambda: addp.discover(timeout=0), id="no search time"),
    pytest.param(lambda: addp.discover(idle=-1), id="negative idle time"),
]


@pytest.mark.parametrize("call", MALFORMED)
def test_a_malformed_argument_is_refused_before_anything_is_sent(simulator: StartSimulator, call: object) -> None:
    sim = simulator(device_block("02:4F:4B:00:00:01"))
    with pytest.raises(ValueError):
        call()  # type: ignore[operator]
    assert sim.requests() == []


def test_wrong_types_are_type_errors() -> None:
    with pytest.raises(TypeError):
        addp.info(12345)  # type: ignore[arg-type]
    with pytest.raises(TypeError):
        addp.set_network("02:4F:4B:00:00:01", 167772165, "255.0.0.0", "10.0.0.1", password="pw")  # type: ignore[arg-type]

"""A host with two interfaces (scripts/netns-two): a device behind each.

A command then goes out after a locate step on the interface that reaches
the device; the locate step of an absent device times out, which the
library reports as -1 with "Operation timed out" as the last error, and the
package as NoAnswer.
"""

from __future__ import annotations

import os
from ipaddress import IPv4Address

import pytest

import addp
from conftest import StartSimulator, device_block

BENCH = ("ADDP_NETNS_DEV0", "ADDP_NETNS_DEV1", "ADDP_NETNS_HOST_ADDR0", "ADDP_NETNS_HOST_ADDR1")
pytestmark = pytest.mark.skipif(
    not all(os.environ.get(name) for name in BENCH), reason="not in the two-interface bench (scripts/netns-two)"
)


@pytest.fixture
def two_devices(simulator: StartSimulator) -> None:
    for k in (0, 1):
        simulator(
            device_block(f"02:4F:4B:00:05:0{k}", password="pw", host_name=f"behind-{k}"),
            "--netns",
            os.environ[f"ADDP_NETNS_DEV{k}"],
        )


def test_each_device_is_found_through_its_own_interface(two_devices: None) -> None:
    found = {d.mac: d for d in addp.discover(timeout=3, idle=0.5)}
    assert sorted(found) == ["02:4F:4B:00:05:00", "02:4F:4B:00:05:01"]
    for k in (0, 1):
        device = addp.info(f"02:4F:4B:00:05:0{k}")
        assert device.interface == IPv4Address(os.environ[f"ADDP_NETNS_HOST_ADDR{k}"])
        assert found[device.mac].interface == device.interface


def test_commands_after_a_locate_step(two_devices: None) -> None:
    addp.reboot("02:4F:4B:00:05:01", password="pw")
    with pytest.raises(addp.Refused):
        addp.reboot("02:4F:4B:00:05:00", password="wrong")
    # No device answers the locate step: NoAnswer, not a local failure.
    with pytest.raises(addp.NoAnswer) as absent:
        addp.reboot("02:4F:4B:00:05:99", password="pw")
    assert (absent.value.code, absent.value.message) == (-2, "Operation timed out")

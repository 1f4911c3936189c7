"""Refusals, devices that do not answer, and the default password."""

from __future__ import annotations

import time
from pathlib import Path
from typing import Callable

import pytest

import addp
from conftest import StartSimulator, device_block

MAC = "02:4F:4B:00:00:01"
# A device whose refusal carries the code and text of a real one.
STRICT = device_block(
    MAC, password="Line4!", refusal_result=1, refusal_error_code=6, refusal_message="Authentication failed"
)

COMMANDS = [
    pytest.param(lambda pw: addp.set_network(MAC, "10.0.0.5", "255.0.0.0", "10.0.0.1", password=pw), id="set_network"),
    pytest.param(lambda pw: addp.set_dhcp(MAC, password=pw), id="set_dhcp"),
    pytest.param(lambda pw: addp.set_dhcp(MAC, False, password=pw), id="set_dhcp off"),
    pytest.param(lambda pw: addp.reboot(MAC, password=pw), id="reboot"),
]

Command = Callable[[object], None]


@pytest.mark.parametrize("command", COMMANDS)
def test_a_wrong_password_is_refused_with_the_devices_code_and_text(
    simulator: StartSimulator, command: Command
) -> None:
    simulator(STRICT)
    with pytest.raises(addp.Refused) as refused:
        command("mxqe")
    error = refused.value
    assert (error.result, error.code, error.message) == (1, 6, "Authentication failed")
    assert str(error) == "Authentication failed"
    assert isinstance(error, addp.Error) and not isinstance(error, addp.NoAnswer)
    # Neither the text nor the representation carries the password sent.
    assert "mxqe" not in repr(error) + str(error) + repr(error.args)
    command("Line4!")  # the right one is taken


def test_the_right_password_changes_the_device(simulator: StartSimulator) -> None:
    simulator(STRICT)
    addp.set_network(MAC, "10.3.0.9", "255.255.0.0", "10.3.0.1", password=b"Line4!")
    device = addp.info(MAC)
    assert (str(device.ip), str(device.mask), str(device.gateway), device.dhcp) == (
        "10.3.0.9",
        "255.255.0.0",
        "10.3.0.1",
        False,
    )
    addp.set_dhcp(MAC, password="Line4!")
    assert addp.info(MAC).dhcp is True


def test_info_of_an_absent_device_is_no_answer_within_a_second(simulator: StartSimulator) -> None:
    simulator(device_block(MAC))
    start = time.monotonic()
    with pytest.raises(addp.NoAnswer) as error:
        addp.info("02:4F:4B:00:00:99")
    assert time.monotonic() - start < 1.0
    assert (error.value.code, error.value.message) == (-2, "Operation timed out")


@pytest.mark.parametrize(
    "keys",
    [
        pytest.param({"no_command_reply": "yes"}, id="device applies but does not reply"),
        pytest.param({"reply_delay_ms": 400}, id="reply after the library's wait"),
    ],
)
def test_a_command_without_a_reply_in_time_is_no_answer(simulator: StartSimulator, keys: dict[str, object]) -> None:
    simulator(device_block(MAC, password="pw", **keys))
    with pytest.raises(addp.NoAnswer):
        addp.reboot(MAC, password="pw")


SETTINGS = [
    pytest.param("default-password = Line4!\n", None, id="the file's default password is sent"),
    pytest.param(
        "\ufeff# a comment\r\n  default-password\t=  Line4!  \r\nother-key = x\r\n", None, id="BOM, CRLF, blanks"
    ),
    pytest.param("# nothing set\n", "no default password configured", id="no key"),
    pytest.param("default-password =\n", "no default password configured", id="an empty value"),
    pytest.param("default-password = Line4!\ndefault-password = Line4!\n", "line 2: default-password is already set on line 1", id="the key twice"),
    pytest.param("default-password Line4!\n", 'line 1: not a "key = value" line', id="no equals sign"),
    pytest.param(f"default-password = {'x' * 256}\n", "line 1: default-password is longer than 255 bytes", id="too long"),
]


@pytest.mark.parametrize("text, error", SETTINGS)
def test_password_none_takes_the_settings_files_default(
    simulator: StartSimulator, settings_file: Callable[[str], Path], text: str, error: str | None
) -> None:
    sim = simulator(STRICT)
    path = settings_file(text)
    if error is None:
        addp.reboot(MAC)
        return
    with pytest.raises(addp.SettingsError) as raised:
        addp.reboot(MAC)
    assert error in str(raised.value)
    assert str(path) in str(raised.value)
    assert "Line4!" not in str(raised.value)  # never the value
    assert sim.requests() == []  # nothing sent


def test_a_settings_file_named_but_missing(
    simulator: StartSimulator, tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    simulator(STRICT)
    monkeypatch.setenv("ADDP_SETTINGS", str(tmp_path / "none.conf"))
    with pytest.raises(addp.SettingsError, match="none.conf: no such file"):
        addp.reboot(MAC)


def test_a_settings_file_that_is_not_utf8(simulator: StartSimulator, tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    simulator(STRICT)
    path = tmp_path / "addp.conf"
    path.write_bytes(b"# ok\ndefault-password = caf\xe9\n")
    monkeypatch.setenv("ADDP_SETTINGS", str(path))
    with pytest.raises(addp.SettingsError, match="line 2: not UTF-8 text"):
        addp.reboot(MAC)

"""The package's exceptions: the library's last error, as Python raises it."""

from __future__ import annotations

from typing import TYPE_CHECKING

if TYPE_CHECKING:
    from ._device import Device

__all__ = ["Error", "NoAnswer", "Refused", "ReadBackDifferent", "SettingsError"]


class Error(Exception):
    """An ADDP call failed.

    ``code`` and ``message`` are the handle's last error after the call (the
    library's code, or the device's error code for a refusal); ``str(error)``
    is the message. ``step`` names the step of `commission` that failed
    ("locate", "command", "reboot", "waiting", "read back"), or is None;
    ``unconfirmed`` the commands of `commission` that got no reply through
    every repeat ("command", "reboot"), empty for anything else.
    """

    def __init__(self, code: int, message: str, *, step: str | None = None) -> None:
        super().__init__(code, message)
        self.code = code
        self.message = message
        self.step = step
        self.unconfirmed: frozenset[str] = frozenset()

    def __str__(self) -> str:
        return self.message

    def __repr__(self) -> str:
        return f"{type(self).__name__}(code={self.code!r}, message={self.message!r})"


class NoAnswer(Error):
    """No device answered in time (the library's -2, "Operation timed out")."""


class Refused(Error):
    """The device refused a command.

    ``code`` is the device's error code (for instance 6), ``message`` its text
    (for instance "Authentication failed") and ``result`` the reply's result
    byte (1 to 255).
    """

    def __init__(self, result: int, code: int, message: str, *, step: str | None = None) -> None:
        super().__init__(code, message, step=step)
        self.result = result

    def __repr__(self) -> str:
        return f"Refused(result={self.result!r}, code={self.code!r}, message={self.message!r})"


class ReadBackDifferent(Error):
    """After `commission` the device answered with other settings than asked.

    ``device`` is the device as it was read back; ``message`` says what
    differs ("IP address 10.0.0.5, planned 10.0.0.6; ...").
    """

    def __init__(self, device: Device, message: str) -> None:
        super().__init__(0, message, step="read back")
        self.device = device


class SettingsError(Error):
    """password=None, and the settings file gives no default password.

    The message names the file and, for a file that cannot be used, the line;
    never a value.
    """

    def __init__(self, message: str) -> None:
        super().__init__(-1, message)

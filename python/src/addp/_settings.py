"""The default device password from addp.conf, read as the programs read it.

The file is the one Scoutra, Setupra and the addp command read: the one
named by ADDP_SETTINGS (it must exist), else /etc/addp-tools/addp.conf on
Linux, else addp.conf beside addp.dll on Windows. Lines are "key = value";
'#' starts a comment line; blanks around keys and values are dropped; keys
this version does not know are ignored. The value is read each time it is
needed and not kept.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

from ._errors import SettingsError

__all__ = ["settings_path", "default_password"]

_KEY = "default-password"
_MAX_FILE = 64 * 1024
_MAX_PASSWORD = 255
_BLANKS = " \t"


def settings_path(library_path: str | None = None) -> tuple[str, bool]:
    """The file to read, and whether ADDP_SETTINGS named it."""
    named = os.environ.get("ADDP_SETTINGS")
    if named:
        return named, True
    if sys.platform == "win32":
        folder = Path(library_path).parent if library_path else Path(".")
        return str(folder / "addp.conf"), False
    return "/etc/addp-tools/addp.conf", False


def _plain(line: str) -> bool:
    # Decoded UTF-8 without control characters other than tab.
    return not any((ord(c) < 0x20 and c != "\t") or ord(c) == 0x7F for c in line)


def _parse(data: bytes, path: str) -> str | None:
    """The file's default-password, None when it sets none."""

    def fail(line: int, what: str) -> SettingsError:
        return SettingsError(f"settings file {path}: line {line}: {what}")

    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]
    found: str | None = None
    found_line = 0
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    for number, raw in enumerate(lines, start=1):
        if raw.endswith(b"\r"):
            raw = raw[:-1]
        stripped = raw.strip(b" \t")
        if not stripped or stripped.startswith(b"#"):
            continue
        try:
            line = stripped.decode("utf-8")
        except UnicodeDecodeError:
            raise fail(number, "not UTF-8 text") from None
        if not _plain(line):
            raise fail(number, "not UTF-8 text")
        key, equals, value = line.partition("=")
        if not equals:
            raise fail(number, 'not a "key = value" line')
        key = key.strip(_BLANKS)
        value = value.strip(_BLANKS)
        if not key:
            raise fail(number, "no key before '='")
        if key != _KEY:
            continue
        if found is not None:
            raise fail(number, f"{_KEY} is already set on line {found_line}")
        if len(value.encode("utf-8")) > _MAX_PASSWORD:
            raise fail(number, f"{_KEY} is longer than {_MAX_PASSWORD} bytes")
        found, found_line = value, number
    return found


def default_password(library_path: str | None = None) -> str:
    """The default device password of the settings file.

    Raises SettingsError when the file is missing, cannot be used, or sets
    no (or an empty) default-password: the package, like the addp command,
    has no password of its own to fall back on.
    """
    path, named = settings_path(library_path)
    try:
        with open(path, "rb") as file:
            data = file.read(_MAX_FILE + 1)
    except FileNotFoundError:
        if named:
            raise SettingsError(f"settings file {path}: no such file") from None
        data = None
    except OSError as error:
        raise SettingsError(f"settings file {path}: {error.strerror or error}") from None
    if data is not None and len(data) > _MAX_FILE:
        raise SettingsError(f"settings file {path}: larger than {_MAX_FILE // 1024} KiB")
    value = _parse(data, path) if data is not None else None
    if not value:
        raise SettingsError(
            f"no password given and no default password configured (default-password in {path}): "
            "pass password=..."
        )
    return value

"""Find OKU serial-device servers with ADDP and put them into service.

A Python interface to the ADDP client library (libaddp.so.1 on Linux,
addp.dll on Windows), loaded with ctypes when the package is imported;
ADDP_LIBRARY names another file. Everything the package does on the network
is a call of that library.

    import addp

    for device in addp.discover():
        print(device.mac, device.ip, device.product)

    device = addp.info("02:4F:4B:00:00:01")
    await addp.commission("02:4F:4B:00:00:01", ip="10.1.0.5", mask="255.255.255.0")

Device texts come from the network: treat them as plain text. A password is
passed on to the library in a buffer that is wiped after the call; the
package never logs, prints or keeps one.
"""

from __future__ import annotations

from ._native import library as _library

# A missing or wrong library stops the import here, with the files tried.
_library()

from ._api import discover, info, reboot, set_dhcp, set_network  # noqa: E402
from ._commission import Timing, commission  # noqa: E402
from ._device import Device  # noqa: E402
from ._errors import Error, NoAnswer, ReadBackDifferent, Refused, SettingsError  # noqa: E402
from ._search import search  # noqa: E402

__version__ = "1.1.0"

# The public names are the package's, wherever they are defined.
for _name in ("Device", "Error", "NoAnswer", "ReadBackDifferent", "Refused", "SettingsError", "Timing",
              "commission", "discover", "info", "reboot", "search", "set_dhcp", "set_network"):  # fmt: skip
    globals()[_name].__module__ = __name__
del _name

__all__ = [
    "Device",
    "Error",
    "NoAnswer",
    "ReadBackDifferent",
    "Refused",
    "SettingsError",
    "Timing",
    "commission",
    "discover",
    "info",
    "reboot",
    "search",
    "set_dhcp",
    "set_network",
]

"""The shared library: finding and loading it, its record and its functions.

Everything that touches ctypes is here; the rest of the package works with
the `Library` object and `DeviceRecord` structures this module makes.
"""

from __future__ import annotations

import ctypes
import os
import sys
import threading
from pathlib import Path

__all__ = [
    "MAGIC",
    "DeviceRecord",
    "MacAddress",
    "Library",
    "Handle",
    "library",
    "library_path_candidates",
]

#: The magic every caller passes to ADDPOpen: "DAZO" read as a big-endian number.
MAGIC = 0x44415A4F

_WINDOWS = sys.platform == "win32"

# On 32-bit Windows the functions use the standard calling convention.
if sys.platform == "win32":
    _FUNCTYPE = ctypes.WINFUNCTYPE
else:
    _FUNCTYPE = ctypes.CFUNCTYPE

_Ipv4 = ctypes.c_uint8 * 4  # network byte order: first octet first


class MacAddress(ctypes.Structure):
    """Six bytes in the order in which they travel."""

    _fields_ = [("bytes", ctypes.c_uint8 * 6)]


class DeviceRecord(ctypes.Structure):
    """The library's 1144-byte device record, field for field.

    The five IPv4 fields are kept as four bytes each, so that they read in
    network byte order whatever the host's order is.
    """

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("version", ctypes.c_uint32),
        ("interfaceAddress", _Ipv4),
        ("vendorId", ctypes.c_uint32),
        ("presentFields", ctypes.c_uint32),
        ("macAddress", ctypes.c_uint8 * 6),
        ("padding0", ctypes.c_uint8 * 2),
        ("ipAddress", _Ipv4),
        ("subnetMask", _Ipv4),
        ("gatewayAddress", _Ipv4),
        ("dnsAddress", _Ipv4),
        ("dhcpEnabled", ctypes.c_uint8),
        ("padding1", ctypes.c_uint8),
        ("radaZaduPort", ctypes.c_uint16),
        ("hostName", ctypes.c_char * 256),
        ("domain", ctypes.c_char * 256),
        ("hardwareType", ctypes.c_uint8),
        ("hardwareRevision", ctypes.c_uint8),
        ("firmwareRevision", ctypes.c_char * 256),
        ("productName", ctypes.c_char * 256),
        ("portCount", ctypes.c_uint8),
        ("padding2", ctypes.c_uint8),
        ("advisory", ctypes.c_uint16),
        ("padding3", ctypes.c_uint8 * 2),
        ("extensionSize", ctypes.c_uint32),
        ("extensionFields", ctypes.c_uint32),
        ("ext224Length", ctypes.c_uint8),
        ("ext224Data", ctypes.c_uint8 * 32),
        ("padding4", ctypes.c_uint8),
        ("ext225", ctypes.c_uint16),
        ("ext227", ctypes.c_uint16),
        ("ext228", ctypes.c_uint16),
        ("ext229Length", ctypes.c_uint8),
        ("ext229Data", ctypes.c_uint8 * 13),
        ("ext230", ctypes.c_uint16),
    ]


# The layout is the library's interface: a mismatch here would misread every
# record, so it stops the import.
if ctypes.sizeof(DeviceRecord) != 1144 or DeviceRecord.productName.offset != 818 or DeviceRecord.ext230.offset != 1142:
    raise ImportError("addp: the device record does not have the library's layout (1144 bytes)")
if ctypes.sizeof(MacAddress) != 6:
    raise ImportError("addp: MacAddress is not 6 bytes")

# The callback kind of notification: (handle, user value), no result.
SearchCallback = _FUNCTYPE(None, ctypes.c_void_p, ctypes.c_uint32)

_i32 = ctypes.c_int32
_u32 = ctypes.c_uint32
_vp = ctypes.c_void_p
_mac_p = ctypes.POINTER(MacAddress)
_rec_p = ctypes.POINTER(DeviceRecord)
_event = ctypes.c_void_p if _WINDOWS else ctypes.c_int

# name: (result type, argument types). The sixteen functions of addp.h.
_PROTOTYPES: dict[str, tuple[type | None, list[type]]] = {
    "ADDPOpen": (_vp, [_u32]),
    "ADDPClose": (_i32, [_vp]),
    "ADDPGetLastError": (_i32, [_vp]),
    "ADDPGetLastErrorMessage": (_i32, [_vp, ctypes.c_char_p, _u32]),
    "ADDPStartSyncSearch": (_i32, [_vp]),
    "ADDPStartSyncSearchEx": (_i32, [_vp, _u32, _u32]),
    "ADDPStartAsyncSearchCallback": (_i32, [_vp, SearchCallback, _u32]),
    "ADDPStartAsyncSearchMessage": (_i32, [_vp, _vp, _u32, _u32]),
    "ADDPStartAsyncSearchEvent": (_i32, [_vp, _event]),
    "ADDPGetSearchResultCount": (_i32, [_vp]),
    "ADDPGetSearchResults": (_i32, [_vp, _rec_p, _u32]),
    "ADDPStopSearch": (None, [_vp]),
    "ADDPGetDeviceInfo": (_i32, [_vp, _mac_p, _rec_p]),
    "ADDPRebootDevice": (_i32, [_vp, _mac_p, ctypes.c_char_p]),
    "ADDPSetNetwork": (_i32, [_vp, _mac_p, _u32, _u32, _u32, ctypes.c_char_p]),
    "ADDPSetDHCP": (_i32, [_vp, _mac_p, _u32, ctypes.c_char_p]),
}


def _windows_install_folders() -> list[Path]:
    """Where the Windows installer puts addp.dll, for this Python's bitness."""
    folders: list[Path] = []
    arch = "x86_64" if ctypes.sizeof(ctypes.c_void_p) == 8 else "i686"
    if sys.platform == "win32":
        import winreg

        key_name = rf"Software\Microsoft\Windows\CurrentVersion\Uninstall\ADDPTools-{arch}"
        for view in (winreg.KEY_WOW64_64KEY, winreg.KEY_WOW64_32KEY):
            try:
                with winreg.OpenKey(winreg.HKEY_LOCAL_MACHINE, key_name, 0, winreg.KEY_READ | view) as key:
                    value, _ = winreg.QueryValueEx(key, "InstallLocation")
                    if isinstance(value, str) and value:
                        folders.append(Path(value.strip('"')))
            except OSError:
                pass
    program_files = os.environ.get("ProgramFiles")
    if program_files:
        folders.append(Path(program_files) / "ADDP Tools")
    return folders


def library_path_candidates() -> list[str]:
    """The files tried, in order: ADDP_LIBRARY, else the platform's places."""
    named = os.environ.get("ADDP_LIBRARY")
    if named:
        return [named]
    if _WINDOWS:
        # The package may be unpacked beside addp.dll (the zip's folder).
        here = Path(__file__).resolve().parent.parent
        candidates = [str(here / "addp.dll")]
        candidates += [str(folder / "addp.dll") for folder in _windows_install_folders()]
        return candidates
    # The soname, found the way the dynamic linker finds it (the packages
    # install it in the system's library folder).
    return ["libaddp.so.1"]


class Library:
    """libaddp loaded, with the prototypes of its sixteen functions set."""

    def __init__(self, path: str) -> None:
        self.path = path
        if sys.platform == "win32":
            self.dll: ctypes.CDLL = ctypes.WinDLL(path)
        else:
            self.dll = ctypes.CDLL(path)
        missing = []
        for name, (restype, argtypes) in _PROTOTYPES.items():
            try:
                function = getattr(self.dll, name)
            except AttributeError:
                missing.append(name)
                continue
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
        if missing:
            raise OSError(f"it does not export {', '.join(missing)}")

    # The attributes set above, for type checkers.
    ADDPOpen: ctypes._NamedFuncPointer
    ADDPClose: ctypes._NamedFuncPointer
    ADDPGetLastError: ctypes._NamedFuncPointer
    ADDPGetLastErrorMessage: ctypes._NamedFuncPointer
    ADDPStartSyncSearch: ctypes._NamedFuncPointer
    ADDPStartSyncSearchEx: ctypes._NamedFuncPointer
    ADDPStartAsyncSearchCallback: ctypes._NamedFuncPointer
    ADDPStartAsyncSearchMessage: ctypes._NamedFuncPointer
    ADDPStartAsyncSearchEvent: ctypes._NamedFuncPointer
    ADDPGetSearchResultCount: ctypes._NamedFuncPointer
    ADDPGetSearchResults: ctypes._NamedFuncPointer
    ADDPStopSearch: ctypes._NamedFuncPointer
    ADDPGetDeviceInfo: ctypes._NamedFuncPointer
    ADDPRebootDevice: ctypes._NamedFuncPointer
    ADDPSetNetwork: ctypes._NamedFuncPointer
    ADDPSetDHCP: ctypes._NamedFuncPointer


def _load() -> Library:
    tried = []
    for path in library_path_candidates():
        try:
            return Library(path)
        except OSError as error:
            tried.append(f"{path}: {error}")
    hint = "install the libaddp1 package" if not _WINDOWS else "install ADDP Tools"
    raise ImportError(
        "addp: cannot load the ADDP library (" + "; ".join(tried) + f"); {hint}, or name the file in ADDP_LIBRARY"
    )


_library: Library | None = None
_library_lock = threading.Lock()


def library() -> Library:
    """The loaded library (loaded at import of the package)."""
    global _library
    with _library_lock:
        if _library is None:
            _library = _load()
        return _library


class Handle:
    """An ADDP handle of its own for one operation; closed when left."""

    def __init__(self) -> None:
        self.lib = library()
        value = self.lib.ADDPOpen(MAGIC)
        if not value:
            from ._errors import Error

            raise Error(-1, "the ADDP library gave no handle (ADDPOpen)")
        self.value: int | None = value

    def __enter__(self) -> Handle:
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def close(self) -> None:
        if self.value is not None:
            self.lib.ADDPClose(self.value)
            self.value = None

    def last_error(self) -> tuple[int, str]:
        """The handle's last error code and message."""
        code = int(self.lib.ADDPGetLastError(self.value))
        buffer = ctypes.create_string_buffer(256)
        if self.lib.ADDPGetLastErrorMessage(self.value, buffer, 256) != 0:
            return code, ""
        return code, buffer.value.decode("utf-8", "surrogateescape")

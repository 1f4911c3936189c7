"""The asynchronous search: devices as their answers come, in asyncio.

On Linux the library sets an eventfd descriptor after every receive cycle
that left answers waiting, and the event loop watches that descriptor like a
socket (add_reader): no thread of ours, no polling. Where there is no
eventfd (Windows) the library's callback kind serves: the library's own
search thread calls back and the callback only hands a wake-up to the loop
(call_soon_threadsafe). Only the stop, which waits up to one receive cycle
(200 ms) for the library's thread to end, runs in the loop's executor, so
that the loop goes on meanwhile.
"""

from __future__ import annotations

import asyncio
import math
import os
from collections.abc import AsyncGenerator, Callable
from typing import Any

from ._api import raise_for, take_results
from ._device import Device
from ._errors import Error
from ._native import Handle, SearchCallback

__all__ = ["search"]


class _Waker:
    """Starts the library's search so that each notification sets ``event``."""

    def __init__(self, handle: Handle, loop: asyncio.AbstractEventLoop, use_eventfd: bool) -> None:
        self.handle = handle
        self.loop = loop
        self.event = asyncio.Event()
        self.fd: int | None = None
        self.callback: Any = None
        self.stop_error: tuple[int, str] = (0, "")
        if use_eventfd:
            # os.eventfd is Linux's (Python 3.10 and later).
            self.fd = int(getattr(os, "eventfd")(0, getattr(os, "EFD_CLOEXEC") | getattr(os, "EFD_NONBLOCK")))
            try:
                loop.add_reader(self.fd, self._readable)
                result = int(handle.lib.ADDPStartAsyncSearchEvent(handle.value, self.fd))
            except BaseException:
                self._drop_fd()
                raise
            if result != 0:
                self._drop_fd()
                raise_for(handle, result)
        else:
            # Kept referenced until the search has stopped: the library calls it.
            self.callback = SearchCallback(self._notified)
            result = int(handle.lib.ADDPStartAsyncSearchCallback(handle.value, self.callback, 0))
            if result != 0:
                raise_for(handle, result)

    def _readable(self) -> None:
        assert self.fd is not None
        try:
            getattr(os, "eventfd_read")(self.fd)
        except BlockingIOError:
            pass
        self.event.set()

    def _notified(self, _handle: object, _user: int) -> None:
        # On the library's search thread.
        try:
            self.loop.call_soon_threadsafe(self.event.set)
        except RuntimeError:
            pass  # the loop is closed: nobody waits any more

    def _drop_fd(self) -> None:
        if self.fd is not None:
            self.loop.remove_reader(self.fd)
            os.close(self.fd)
            self.fd = None

    def stop_watching(self) -> None:
        """Called on the loop's thread before the search is stopped."""
        if self.fd is not None:
            self.loop.remove_reader(self.fd)

    def finish(self) -> None:
        """Stops the search, closes the handle, then the descriptor.

        ADDPStopSearch waits for the search thread, at most one receive cycle
        (200 ms); the descriptor is closed only after it, since the thread
        writes to it until then.
        """
        try:
            self.handle.lib.ADDPStopSearch(self.handle.value)
            self.stop_error = self.handle.last_error()
            self.handle.close()
        finally:
            if self.fd is not None:
                os.close(self.fd)
                self.fd = None
            self.callback = None


async def search(timeout: float | None = 5.0, *, _use_eventfd: bool | None = None) -> AsyncGenerator[Device, None]:
    """Searches every local IPv4 network and yields each device as it answers.

    Use it with ``async for``::

        async for device in addp.search(timeout=5):
            print(device.mac, device.ip)

    Each device is yielded once (by MAC address), when its first answer
    arrives. The search ends ``timeout`` seconds after it started (None: only
    when the caller stops); leaving the loop early (``break``, an exception,
    cancellation) stops the search and closes its handle. Wrapping the
    generator in ``contextlib.aclosing`` makes that happen at once, rather
    than when the generator is collected. Raises Error when the search cannot
    start, or when it could not run and found nothing (no interface up),
    ValueError for a timeout that is not more than 0.
    """
    if timeout is not None:
        if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
            raise TypeError("timeout is a number of seconds or None")
        if math.isnan(timeout) or timeout <= 0:
            raise ValueError("timeout must be more than 0 seconds")
    loop = asyncio.get_running_loop()
    use_eventfd = hasattr(os, "eventfd") if _use_eventfd is None else _use_eventfd
    deadline = None if timeout is None or math.isinf(timeout) else loop.time() + timeout
    handle = Handle()
    try:
        waker = _Waker(handle, loop, use_eventfd)
    except BaseException:
        handle.close()
        raise
    seen: set[str] = set()
    stopped = False
    try:
        while True:
            waker.event.clear()
            for record in take_results(handle):
                device = Device._from_record(record)
                if device.mac in seen:
                    continue  # answered again, or through another interface
                seen.add(device.mac)
                yield device
            remaining = None if deadline is None else deadline - loop.time()
            if remaining is not None and remaining <= 0:
                break
            try:
                await asyncio.wait_for(waker.event.wait(), remaining)
            except asyncio.TimeoutError:
                break
        # The time is up: a search that could not run (no interface up, a
        # socket that could not be had) says so at its stop, as discover()
        # does at once.
        stopped = True
        waker.stop_watching()
        await _finish(loop, waker.finish)
        code, message = waker.stop_error
        if not seen and code == -1:
            raise Error(code, message)
    finally:
        if not stopped:
            waker.stop_watching()
            await _finish(loop, waker.finish)


async def _finish(loop: asyncio.AbstractEventLoop, finish: Callable[[], None]) -> None:
    # The stop waits up to one receive cycle: in the loop's executor, so the
    # loop goes on meanwhile. A cancellation does not cut it short.
    try:
        future = loop.run_in_executor(None, finish)
    except RuntimeError:
        finish()  # the executor is shut down already
        return
    await asyncio.shield(future)

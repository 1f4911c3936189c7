#!/usr/bin/env python3
"""cabinet.py: list the OKU device servers on the network, or put a cabinet
of them into service at once, with the addp Python package.

    python3 cabinet.py                 lists every device that answers
    python3 cabinet.py --watch 10      lists each device as it answers, for 10 s
    python3 cabinet.py PLAN.csv        gives each device of the plan its settings

A plan has one device a line: MAC,IP,MASK,GATEWAY for a fixed address or
MAC,dhcp for DHCP ('#' starts a comment). The devices' root password is
ADDP_PASSWORD, else the default password of the settings file (addp.conf).
Exit status: 0 done, 1 a device failed or none answered, 2 a usage error.
"""

from __future__ import annotations

import asyncio
import os
import sys

import addp


def plain(text: str) -> str:
    """A device text as plain text: what is not printable is shown as \\xNN."""
    return "".join(
        c if c.isprintable() and c != "\\" else "".join(f"\\x{b:02X}" for b in c.encode("utf-8", "surrogateescape"))
        for c in text
    )


def show(device: addp.Device) -> None:
    ip = str(device.ip) if "ip" in device.present else "(no address)"
    print(f"{device.mac}  {ip:15}  {plain(device.host_name):20}  {plain(device.product)}")


async def watch(seconds: float) -> int:
    count = 0
    async for device in addp.search(timeout=seconds):
        show(device)
        count += 1
    return 0 if count else 1


async def put_into_service(plan: list[list[str]], password: str | None) -> int:
    async def one(fields: list[str]) -> str:
        mac = fields[0]
        try:
            if len(fields) >= 2 and fields[1].lower() == "dhcp":
                device = await addp.commission(mac, dhcp=True, password=password)
            else:
                ip, mask, gateway = (fields + ["", "", ""])[1:4]
                device = await addp.commission(mac, ip=ip, mask=mask, gateway=gateway or None, password=password)
            return f"{mac}  applied: {device.ip} {'DHCP' if device.dhcp else device.mask}"
        except addp.Refused as refused:
            return f"{mac}  refused at the {refused.step}: error {refused.code}: {plain(refused.message)}"
        except addp.Error as error:
            # The settings command got no reply through its repeats: say what the device may hold.
            unconfirmed = "command" in error.unconfirmed
            note = "; settings sent, no reply: they may apply at its next reboot" if unconfirmed else ""
            return f"{mac}  failed at the {error.step or 'start'}: {plain(error.message)}{note}"

    # Every device at once: the whole cabinet takes about the time of one.
    results = await asyncio.gather(*(one(fields) for fields in plan))
    for line in results:
        print(line)
    return 0 if all(" applied: " in line for line in results) else 1


def read_plan(path: str) -> list[list[str]]:
    plan = []
    with open(path, encoding="utf-8-sig") as file:
        for number, line in enumerate(file, start=1):
            line = line.strip()
            if not line or line.startswith("#") or line.lower().startswith("mac,"):
                continue
            fields = [field.strip() for field in line.split(",")]
            if len(fields) < 2:
                raise ValueError(f"{path}, line {number}: MAC,IP,MASK,GATEWAY or MAC,dhcp")
            plan.append(fields)
    return plan


def main(argv: list[str]) -> int:
    if not argv:
        devices = addp.discover()
        for device in devices:
            show(device)
        print(f"{len(devices)} devices found")
        return 0 if devices else 1
    if argv[0] == "--watch" and len(argv) == 2:
        return asyncio.run(watch(float(argv[1])))
    if len(argv) == 1 and not argv[0].startswith("-"):
        try:
            plan = read_plan(argv[0])
        except (OSError, ValueError) as error:
            print(f"cabinet.py: {error}", file=sys.stderr)
            return 2
        return asyncio.run(put_into_service(plan, os.environ.get("ADDP_PASSWORD")))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

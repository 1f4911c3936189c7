#!/usr/bin/python3
# Checks a firewalld service file with firewalld's own reader and checks
# (python3-firewall), offline: no firewalld runs and no firewall is
# changed; everything is read from the files given.
#
#   firewalld_service.py SERVICE.xml [STOCK_DIR]
#
# The service must parse and let in UDP over IPv4 to the tools' receive
# ports (23620-23651) and nothing else: no source port (a service cannot
# tie one to the destination ports, so it would let in UDP from port 2362
# to every port), no other port or protocol, no IPv6; copies of it with a bad port, protocol or element must be refused
# (so the reader does check). With STOCK_DIR (firewalld's own default
# configuration, /usr/lib/firewalld of the firewalld package), the whole
# offline configuration check (firewall-offline-cmd --check-config) runs
# on that configuration plus the service, with a system configuration in
# which the zone "public" uses the service. Exits 77 without
# python3-firewall.
import os
import shutil
import sys
import tempfile

try:
    from firewall import config
    from firewall.core.io.service import service_reader
    from firewall.errors import FirewallError
except ImportError as error:
    print("firewalld_service: no python3-firewall (%s)" % error)
    sys.exit(77)

service = os.path.abspath(sys.argv[1])
stock = sys.argv[2] if len(sys.argv) > 2 else ""
name = os.path.splitext(os.path.basename(service))[0]
failures = 0


def fail(text):
    global failures
    failures += 1
    print("FAIL: " + text)


with tempfile.TemporaryDirectory() as tmp:
    s = service_reader(os.path.basename(service), os.path.dirname(service))
    if (s.ports != [("23620-23651", "udp")] or s.source_ports or s.protocols
            or s.destination != {"ipv4": "0.0.0.0/0"}):
        fail("%s lets in %s (source ports %s, protocols %s, destination %s), not UDP over IPv4 to 23620-23651 alone"
             % (service, s.ports, s.source_ports, s.protocols, s.destination))
    else:
        print("ok   %s: '%s', ports 23620-23651/udp, IPv4 only" % (name, s.short))

    text = open(service, encoding="utf-8").read()
    broken = {
        "a port above 65535": text.replace('port="23620-23651"', 'port="23620-99999"'),
        "an unknown protocol": text.replace('protocol="udp"', 'protocol="udq"'),
        "an unknown element": text.replace("<short>", "<shrt>").replace("</short>", "</shrt>"),
    }
    for what, body in broken.items():
        path = os.path.join(tmp, "broken.xml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(body)
        try:
            service_reader("broken.xml", tmp)
            fail("a copy with %s is accepted: the check checks nothing" % what)
        except FirewallError as error:
            print("ok   a copy with %s is refused (%s)" % (what, error))

    if stock:
        defaults = os.path.join(tmp, "defaults")
        system = os.path.join(tmp, "system")
        shutil.copytree(stock, defaults)
        shutil.copy(service, os.path.join(defaults, "services", name + ".xml"))
        os.makedirs(os.path.join(system, "zones"))
        zone = open(os.path.join(defaults, "zones", "public.xml"), encoding="utf-8").read()
        zone = zone.replace("</zone>", '  <service name="%s"/>\n</zone>' % name)
        with open(os.path.join(system, "zones", "public.xml"), "w", encoding="utf-8") as f:
            f.write(zone)
        open(os.path.join(system, "firewalld.conf"), "w").close()
        config.set_default_config_paths(defaults)
        config.set_system_config_paths(system)
        from firewall.core.fw import Firewall
        from firewall.core.io.functions import check_on_disk_config
        try:
            fw = Firewall(offline=True)
            fw.start()
            check_on_disk_config(fw)
            zone_services = fw.config.get_zone_config_dict(fw.config.get_zone("public")).get("services", [])
            if name not in zone_services:
                fail("zone public does not list %s: %s" % (name, zone_services))
            else:
                print("ok   firewalld's offline check passes with zone public using %s" % name)
        except Exception as error:
            fail("firewalld's offline check: %s" % error)

sys.exit(1 if failures else 0)

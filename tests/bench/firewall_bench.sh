#!/bin/sh
# The host firewall in the two-interface bench (run by scripts/netns-two):
# three simulated devices behind the host's first interface, and in the
# host's namespace the inbound ruleset that desktop firewalls install by
# default (accept established and related traffic, loopback, ICMP, mDNS
# and the DHCP client; drop the rest). The devices' answers are unicast
# from their port 2362 to the port a search multicast from, which
# connection tracking cannot tie to the request: 0 devices, and addp says
# why. With the documented rule (nftables form: UDP over IPv4 from port
# 2362 to the tools' receive ports) every device again, and the rule opens
# nothing else: a datagram from port 2362 to another UDP port of the host
# is dropped, over IPv4 and IPv6, and so is one to a receive port over
# IPv6 (without the firewall both get through, so the probe does probe).
# The same with the firewalld service's form of the rule (UDP over IPv4 to
# the receive ports, from any port).
#
#   firewall_bench.sh ADDP ADDP-DEVSIM [SCOUTRA SHOT.png]
#
# With SCOUTRA, also a screenshot of Scoutra listing the devices through
# the firewall with the rule (scripts/screenshot, on a private Xvfb).
# The ruleset is set in this namespace only: the script refuses to run in
# a namespace with any interface but loopback and the bench's own. Exits
# 77 (skip) without nft.
set -u
addp=$1 devsim=$2 scoutra=${3:-} shot=${4:-}
here=$(cd "$(dirname "$0")/../.." && pwd)
PATH=$PATH:/usr/sbin:/sbin
command -v nft >/dev/null || { echo "firewall_bench: no nft (package nftables)"; exit 77; }
# Only in the bench's host namespace: scripts/netns-two named the device
# namespace, and this one holds no interface but loopback and the bench's
# own (addp*, veth*), as the simulator and wine-exec check too. (The
# namespace of PID 1 is no test: a container's PID 1 may not be readable.)
refuse() {
  echo "firewall_bench: $1: refusing to set a firewall here; run it through scripts/netns-two" >&2
  exit 1
}
[ -n "${ADDP_NETNS_DEV0:-}" ] || refuse "no device namespace of scripts/netns-two"
links=$(ip -o link show) || refuse "cannot list the interfaces"
for link in $(printf '%s\n' "$links" | sed -E 's/^[0-9]+: ([^:@]+).*/\1/'); do
  case "$link" in
    lo | addp* | veth*) ;;
    *) refuse "interface \"$link\" is not loopback, addp* or veth*" ;;
  esac
done
tmp=$(mktemp -d)
sim=""
cleanup() {
  [ -z "$sim" ] || kill "$sim" 2>/dev/null || true
  [ -z "$sim" ] || wait "$sim" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

nsenter --net="$ADDP_NETNS_DEV0" "$devsim" --generate 3 >/dev/null 2>&1 &
sim=$!
sleep 0.3

# discover WHAT: addp discover; sets found (devices listed) and status.
discover() {
  "$addp" discover --timeout-ms 1500 --idle-ms 500 >"$tmp/out" 2>"$tmp/err"
  status=$?
  found=$(grep -c '^02:4F:4B:' "$tmp/out")
  echo "$1: $found of 3 found, exit status $status"
}

discover "no firewall"
[ "$found" -eq 3 ] && [ "$status" -eq 0 ] || fail "without a firewall not every device is found"

# A host on the devices' side that sends from port 2362, as any can: IPv6
# addresses of the private range fd42:201:1::/64 on the bench's first link.
host_if=$(ip -o link show | sed -nE 's/^[0-9]+: (addp-h0-[^:@]*).*/\1/p')
dev_if=$(nsenter --net="$ADDP_NETNS_DEV0" ip -o link show | sed -nE 's/^[0-9]+: (addp-d0-[^:@]*).*/\1/p')
ip -6 addr add fd42:201:1::1/64 dev "$host_if" nodad 2>/dev/null &&
  nsenter --net="$ADDP_NETNS_DEV0" ip -6 addr add fd42:201:1::2/64 dev "$dev_if" nodad 2>/dev/null ||
  fail "no IPv6 address on the bench's link ($host_if, $dev_if)"
cat >"$tmp/probe.py" <<'PROBE'
# probe.py listen FAMILY PORT: waits 1 s for a datagram, prints "received"
#   or "dropped"; probe.py send FAMILY FROM TO PORT: three datagrams from
#   FROM port 2362.
import socket, sys, time
family = socket.AF_INET6 if sys.argv[2] == "6" else socket.AF_INET
s = socket.socket(family, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
if sys.argv[1] == "listen":
    s.bind(("::" if family == socket.AF_INET6 else "0.0.0.0", int(sys.argv[3])))
    s.settimeout(1.0)
    open(sys.argv[4], "w").close()
    try:
        s.recvfrom(64)
        print("received")
    except socket.timeout:
        print("dropped")
else:
    s.bind((sys.argv[3], 2362))
    for _ in range(3):
        s.sendto(b"probe", (sys.argv[4], int(sys.argv[5])))
        time.sleep(0.05)
PROBE
# probe FAMILY PORT: what a datagram from a device-side port 2362 to this
# host's PORT meets; sets got (received or dropped).
probe() {
  if [ "$1" = 6 ]; then from=fd42:201:1::2 to=fd42:201:1::1; else from=$ADDP_NETNS_DEV_ADDR0 to=$ADDP_NETNS_HOST_ADDR0; fi
  rm -f "$tmp/ready"
  /usr/bin/python3 "$tmp/probe.py" listen "$1" "$2" "$tmp/ready" >"$tmp/probe" &
  listener=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$tmp/ready" ] && break; sleep 0.1; done
  nsenter --net="$ADDP_NETNS_DEV0" /usr/bin/python3 "$tmp/probe.py" send "$1" "$from" "$to" "$2"
  wait "$listener"
  got=$(cat "$tmp/probe")
  echo "  from port 2362 to IPv$1 port $2: $got"
}
# The test services of the report (161, 5000) and a receive port.
for probe in "4 161" "4 5000" "6 5000" "6 23620"; do
  probe $probe
  [ "$got" = received ] || fail "without a firewall, the probe to IPv${probe% *} port ${probe#* } is not received"
done

# The desktop default: Debian's table name, so the documented rule below
# applies to it word for word.
nft -f - <<'RULES' || { echo "firewall_bench: nft cannot set a ruleset here"; exit 77; }
table inet filter {
  chain input {
    type filter hook input priority filter; policy drop;
    ct state established,related accept
    iif lo accept
    meta l4proto { icmp, ipv6-icmp } accept
    udp dport 5353 accept
    udp dport 68 accept
  }
}
RULES
discover "default-deny inbound"
[ "$found" -eq 0 ] && [ "$status" -eq 3 ] || fail "through the default-deny ruleset: $found found, status $status"
sed 's/^/  stderr: /' "$tmp/err"
grep -q "firewall" "$tmp/err" || fail "the diagnosis does not name the firewall"
rule="meta nfproto ipv4 udp sport 2362 udp dport 23620-23651 accept"
grep -qF "$rule" "$tmp/err" || fail "the diagnosis does not give the nftables rule"
grep -q "searched: .*addp-h0-[0-9]* 10.201.1.1" "$tmp/err" || fail "the diagnosis does not name the searched interface"

# The documented rule, as the diagnosis gives it.
# shellcheck disable=SC2086 # the rule is words of nft's command line
nft insert rule inet filter input $rule || fail "the documented rule is refused"
discover "default-deny inbound and the rule"
[ "$found" -eq 3 ] && [ "$status" -eq 0 ] || fail "with the rule: $found found, status $status"
# The other half: nothing else from port 2362 gets in.
for probe in "4 161" "4 5000" "6 5000" "6 23620"; do
  probe $probe
  [ "$got" = dropped ] || fail "with the rule, a datagram from port 2362 to IPv${probe% *} port ${probe#* } gets in"
done
# ...and the rule does let in what it names (the answers' path, IPv4).
probe 4 23620
[ "$got" = received ] || fail "with the rule, a datagram from port 2362 to IPv4 port 23620 is dropped"

# What the firewalld service amounts to (a service cannot also name the
# source port): UDP over IPv4 to the receive ports. The devices are found,
# and the test services and IPv6 stay out of reach.
nft delete rule inet filter input handle "$(nft -a list chain inet filter input |
  sed -nE 's/.*udp sport 2362 udp dport 23620-23651 accept # handle ([0-9]+)/\1/p')" ||
  fail "the documented rule cannot be taken out again"
nft insert rule inet filter input meta nfproto ipv4 udp dport 23620-23651 accept ||
  fail "the firewalld service's rule is refused"
discover "default-deny inbound and the firewalld service's rule"
[ "$found" -eq 3 ] && [ "$status" -eq 0 ] || fail "with the firewalld service's rule: $found found, status $status"
for probe in "4 161" "4 5000" "6 5000" "6 23620"; do
  probe $probe
  [ "$got" = dropped ] || fail "with the firewalld service's rule, IPv${probe% *} port ${probe#* } gets a datagram"
done

if [ -n "$scoutra" ]; then
  # scripts/screenshot's inside part, in this namespace: its own Xvfb, no
  # simulator of its own (the devices are the ones behind the firewall).
  bash "$here/scripts/screenshot" --inside "$shot" en 0 3000 0 30 none none "" "$scoutra" ||
    fail "no screenshot of Scoutra"
fi
nft list ruleset | sed 's/^/  ruleset: /'
[ "$fails" -eq 0 ] || exit 1
echo "firewall_bench: passed"

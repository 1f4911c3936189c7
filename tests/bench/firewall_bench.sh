#!/bin/sh
# The host firewall in the two-interface bench (run by scripts/netns-two):
# three simulated devices behind the host's first interface, and in the
# host's namespace the inbound ruleset that desktop firewalls install by
# default (accept established and related traffic, loopback, ICMP, mDNS
# and the DHCP client; drop the rest). The devices' answers are unicast
# from their port 2362 to the port a search multicast from, which
# connection tracking cannot tie to the request: 0 devices, and addp says
# why. With the documented rule (nftables form) every device again.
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
grep -q "udp sport 2362 accept" "$tmp/err" || fail "the diagnosis does not give the nftables rule"
grep -q "searched: .*addp-h0-[0-9]* 10.201.1.1" "$tmp/err" || fail "the diagnosis does not name the searched interface"

# The documented rule, as the diagnosis gives it.
nft insert rule inet filter input udp sport 2362 accept || fail "the documented rule is refused"
discover "default-deny inbound and the rule"
[ "$found" -eq 3 ] && [ "$status" -eq 0 ] || fail "with the rule: $found found, status $status"

if [ -n "$scoutra" ]; then
  # scripts/screenshot's inside part, in this namespace: its own Xvfb, no
  # simulator of its own (the devices are the ones behind the firewall).
  bash "$here/scripts/screenshot" --inside "$shot" en 0 3000 0 30 none none "" "$scoutra" ||
    fail "no screenshot of Scoutra"
fi
nft list ruleset | sed 's/^/  ruleset: /'
[ "$fails" -eq 0 ] || exit 1
echo "firewall_bench: passed"

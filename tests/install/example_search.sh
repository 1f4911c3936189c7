#!/bin/sh
# The example program against simulated devices: every device is listed,
# a device without an address says so, device texts reach the terminal as
# plain text, and no device at all is exit status 3.
# usage: example_search.sh ADDP-SEARCH ADDP-DEVSIM   (inside the test bench)
set -u
search=$1 devsim=$2
fails=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

esc=$(printf '\033')
"$devsim" --port 2362 --generate 2 \
  --device "mac=02:4F:4B:00:00:10,host-name=tty${esc}]0;owned,product=P" \
  --device "mac=02:4F:4B:00:00:11,host-name=noaddr" >"$tmp/sim.log" 2>&1 &
sim=$!
sleep 0.5
"$search" 2 >"$tmp/out" 2>"$tmp/err"
status=$?
kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null

# expected line (a grep -F pattern) | what it shows
while IFS='|' read -r line what; do
  [ -n "$line" ] || continue
  if ! grep -qF -- "$line" "$tmp/out"; then
    echo "FAIL: $what: no line with '$line'"; fails=$((fails + 1))
  fi
done <<'TABLE'
02:4F:4B:00:00:00  10.1.0.1  oku-000000|a generated device with its address and host name
02:4F:4B:00:00:01  10.1.0.2  oku-000001|the second generated device
02:4F:4B:00:00:10  (no address)  tty\x1B]0;owned  P|an escape sequence in a host name printed as text
02:4F:4B:00:00:11  (no address)  noaddr|a device that sends no address
4 devices found|the count
TABLE
if grep -q "$esc" "$tmp/out"; then echo "FAIL: a raw escape character reached the output"; fails=$((fails + 1)); fi
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status with devices answering"; fails=$((fails + 1)); }

# Nobody answers: status 3, and the count says so.
"$search" 1 >"$tmp/none" 2>&1
status=$?
[ "$status" -eq 3 ] || { echo "FAIL: exit status $status with no device, not 3"; fails=$((fails + 1)); }
grep -qx "0 devices found" "$tmp/none" || { echo "FAIL: no '0 devices found'"; fails=$((fails + 1)); }

# A bad argument is a usage error.
for arg in 0 61 x; do
  "$search" "$arg" >/dev/null 2>&1
  status=$?
  [ "$status" -eq 1 ] || { echo "FAIL: argument '$arg' gave $status, not 1"; fails=$((fails + 1)); }
done

[ "$fails" -eq 0 ] || { echo "--- output"; cat "$tmp/out"; exit 1; }
echo "example_search: all checks passed"

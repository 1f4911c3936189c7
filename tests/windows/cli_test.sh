#!/bin/sh
# cli_test.sh WINE-EXEC ADDP.EXE
#
# addp.exe under Wine as a technician runs it, against the devices of
# devices.conf (wine-exec starts the simulator for each run): a search lists
# every device, and a command with a wrong password shows the device's own
# result, error code and text and exits with status 4.
set -u
exec_=$1
exe=$2
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

out=$("$exec_" "$exe" discover --timeout-ms 3000 --idle-ms 1000 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "discover exited with $rc: $out"
for mac in 02:4F:4B:57:00:01 02:4F:4B:57:00:02 02:4F:4B:57:00:03 02:4F:4B:57:00:04; do
  echo "$out" | grep -q "^$mac " || fail "discover did not list $mac: $out"
done
echo "$out" | grep -q "^02:4F:4B:57:00:01  192.168.40.11  *127.0.0.1  *wine-full  *ReriRerure TS 4" ||
  fail "discover did not show wine-full's address, host name and product: $out"

out=$(ADDP_PASSWORD=wrong-pw "$exec_" "$exe" reboot 02:4F:4B:57:00:03 2>&1)
rc=$?
[ $rc -eq 4 ] || fail "a refused reboot exited with $rc, not 4: $out"
echo "$out" | grep -qF "02:4F:4B:57:00:03 refused reboot: result 3, error code 7: Złe hasło użytkownika root" ||
  fail "a refused reboot did not show the device's error: $out"

out=$("$exec_" "$exe" info 02:4F:4B:57:00:99 2>&1)
rc=$?
[ $rc -eq 3 ] || fail "info for a device that is not there exited with $rc, not 3: $out"

[ $failed -eq 0 ] && echo "addp.exe: discover, refused reboot and silent device as expected"
exit $failed

#!/bin/sh
# cli_test.sh WINE-EXEC ADDP.EXE
#
# addp.exe under Wine as a technician runs it, against the devices of
# devices.conf (wine-exec starts the simulator for each run): a search lists
# every device, and a command with a wrong password shows the device's own
# result, error code and text and exits with status 4; interfaces lists
# what a search uses, and a search that finds nothing says why (and
# suggests no firewall rule for a copy that others than administrators
# may change).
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
echo "$out" | grep -q "^02:4F:4B:57:00:01  192.168.40.11  *255.255.255.0  *192.168.40.1  *off  *127.0.0.1  *wine-full  *ReriRerure TS 4  *off-subnet" ||
  fail "discover did not show wine-full's address, mask, gateway, DHCP, host name, product and problem: $out"

out=$(ADDP_PASSWORD=wrong-pw "$exec_" "$exe" reboot 02:4F:4B:57:00:03 2>&1)
rc=$?
[ $rc -eq 4 ] || fail "a refused reboot exited with $rc, not 4: $out"
echo "$out" | grep -qF "02:4F:4B:57:00:03 refused reboot: result 3, error code 7: Złe hasło użytkownika root" ||
  fail "a refused reboot did not show the device's error: $out"

out=$("$exec_" "$exe" info 02:4F:4B:57:00:99 2>&1)
rc=$?
[ $rc -eq 3 ] || fail "info for a device that is not there exited with $rc, not 3: $out"

# The interfaces as Windows' adapter table gives them, with the prefix
# length of each address (the bench has loopback only, which a search then
# uses), and what an empty search says
# (printf: the program's path has backslashes).
out=$("$exec_" "$exe" interfaces 2>&1)
rc=$?
[ $rc -eq 0 ] || fail "interfaces exited with $rc: $out"
printf "%s\n" "$out" | grep -q " 127\.0\.0\.1/8  *yes (loopback" || fail "interfaces does not show loopback as searched: $out"
out=$("$exec_" "$exe" interfaces --json 2>&1)
printf "%s\n" "$out" | grep -qF '"address": "127.0.0.1", "netmask": "255.0.0.0", "prefixLength": 8, "loopback": true, "searched": true, "reason": null}' ||
  fail "interfaces --json does not show loopback as searched: $out"
out=$(env -u ADDP_DEVICES "$exec_" "$exe" discover --timeout-ms 500 2>&1)
rc=$?
[ $rc -eq 3 ] || fail "discover without devices exited with $rc, not 3: $out"
# Wine shows every file as its user's, so this copy counts as one that not
# only administrators may change: no firewall rule, and why.
for said in "addp: searched: .* 127\.0\.0\.1" 'no rule is suggested for .*addp\.exe:' 'not only administrators may change it' 'README\.txt'; do
  printf "%s\n" "$out" | grep -q "$said" || fail "discover without devices does not say /$said/: $out"
done
! printf "%s\n" "$out" | grep -q 'netsh' || fail "discover without devices suggests a rule for a copy others may change: $out"

[ $failed -eq 0 ] && echo "addp.exe: discover, refused reboot, silent device and interfaces as expected"
exit $failed

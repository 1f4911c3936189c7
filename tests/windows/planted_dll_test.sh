#!/bin/sh
# planted_dll_test.sh WINE-EXEC PLANTED.DLL IMPORTER.EXE ADDP.EXE DLL_CLIENT.EXE ADDP.DLL
#
# A copy of the programs in a folder that its user can write to (the
# portable zip unpacked in Downloads), with an IPHLPAPI.DLL planted beside
# them (planted_iphlpapi.c: whoever loads it ends with exit status 77):
#   - the control, a program that imports the IP helper as usual, loads the
#     planted DLL: Windows looks for an imported DLL that is not one of the
#     system's known DLLs beside the program first. Wine does so too once
#     told to prefer a real DLL to its own (iphlpapi=n,b): by default it
#     takes its own IP helper and would load no planted one at all;
#   - addp.exe, and a program that loads addp.dll from that folder, do not:
#     the library takes the IP helper from the system folder only, and
#     still finds every device of devices.conf.
set -u
exec_=$1
planted=$2
importer=$3
addp=$4
client=$5
dll=$6
devices=$ADDP_DEVICES
unset ADDP_DEVICES
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
dir="$WINEPREFIX/drive_c/users/Public/Downloads/addp-portable"
win='C:\users\Public\Downloads\addp-portable'
rm -rf "$dir"
mkdir -p "$dir"
trap 'rm -rf "$dir"' EXIT
cp "$planted" "$dir/IPHLPAPI.DLL"
cp "$importer" "$dir/importer.exe"
cp "$addp" "$dir/addp.exe"
cp "$client" "$dir/dll_client.exe"
cp "$dll" "$dir/addp.dll"
WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}iphlpapi=n,b"
export WINEDLLOVERRIDES

"$exec_" "$win\\importer.exe" >/dev/null 2>&1
rc=$?
[ $rc -eq 77 ] || fail "the control did not load the planted IPHLPAPI.DLL (exit status $rc, not 77): this test shows nothing"

out=$(ADDP_DEVICES=$devices "$exec_" "$win\\addp.exe" discover --timeout-ms 3000 --idle-ms 1000 2>&1)
rc=$?
[ $rc -ne 77 ] || fail "addp.exe loaded the planted IPHLPAPI.DLL"
[ $rc -eq 0 ] || fail "addp.exe discover beside the planted DLL exited with $rc: $out"
for mac in 02:4F:4B:57:00:01 02:4F:4B:57:00:02 02:4F:4B:57:00:03 02:4F:4B:57:00:04; do
  printf "%s\n" "$out" | grep -q "^$mac " || fail "addp.exe beside the planted DLL did not list $mac: $out"
done

out=$(ADDP_DEVICES=$devices "$exec_" "$win\\dll_client.exe" "$win\\addp.dll" 2>&1)
rc=$?
[ $rc -ne 77 ] || fail "addp.dll loaded the planted IPHLPAPI.DLL"
[ $rc -eq 0 ] || fail "the C client over addp.dll beside the planted DLL exited with $rc: $out"

[ $failed -eq 0 ] && echo "planted IPHLPAPI.DLL: loaded by the control, not by addp.exe or addp.dll"
exit $failed

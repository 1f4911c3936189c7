#!/bin/sh
# installer_firewall_test.sh WINE-EXEC FAKE-NETSH.EXE INSTALLER.NSI STAGE VERSION
#
# The installer's Windows Defender Firewall rules under Wine. Wine's netsh
# accepts "advfirewall" and keeps nothing, so the installer is made here
# (from the same script and STAGE) with a stand-in netsh that records the
# rules (fake_netsh.c):
#   - installing adds one inbound rule per installed program (Scoutra.exe,
#     Setupra.exe, addp.exe): its own name, that program's path, UDP from
#     remote port 2362 to local ports 23620-23651 (the receive ports), every
#     profile;
#   - installing again (an upgrade) leaves one rule per program;
#   - the uninstaller deletes exactly those rules: a rule of someone else
#     stays.
# Whether Windows then lets the answers through is for real Windows to show.
set -u
exec_=$1 fake=$2 nsi=$3 stage=$4 version=$5
arch=x86_64 bits=64-bit
failed=0
fail() {
  printf "FAILED: %s\n" "$*" >&2
  failed=1
}
work="$WINEPREFIX/drive_c/addp-firewall-test"
# /D takes the folder unquoted, to the end of the command line: no spaces.
dir="$WINEPREFIX/drive_c/Tools/ADDPFirewall"
win='C:\Tools\ADDPFirewall'
rm -rf "$work" "$dir"
mkdir -p "$work"
# A run that failed half-way leaves no installation for the next test.
cleanup() {
  [ ! -f "$dir/uninstall.exe" ] || "$exec_" "$win\\uninstall.exe" /S >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$fake" "$work/netsh.exe"
export ADDP_FAKE_NETSH_RULES='C:\addp-firewall-test\rules.txt'
export ADDP_FAKE_NETSH_LOG='C:\addp-firewall-test\calls.txt'
rules="$work/rules.txt"
other='advfirewall | firewall | add | rule | name=Some other program | dir=in | action=allow | program=C:\other.exe | protocol=UDP | remoteport=2362 | profile=any'
printf '%s\n' "$other" >"$rules"

makensis -V1 "-XSetCompressor /FINAL zlib" -DARCH=$arch -DSTAGE="$stage" -DVERSION="$version" \
  '-DNETSH=C:\addp-firewall-test\netsh.exe' -DOUTFILE="$work/setup.exe" "$nsi" ||
  { echo "FAILED: makensis could not make the installer" >&2; exit 1; }

# The rule lines expected for the programs that STAGE holds.
expected() {
  printf '%s\n' "$other"
  for p in Scoutra.exe Setupra.exe addp.exe; do
    [ -f "$stage/bin/$p" ] || continue
    printf '%s\n' "advfirewall | firewall | add | rule | name=ADDP Tools ($bits) $p | dir=in | action=allow | program=$win\\$p | protocol=UDP | remoteport=2362 | localport=23620-23651 | profile=any"
  done
}
same_rules() {
  expected | sort >"$work/expected"
  tr -d '\r' <"$rules" | sort >"$work/got"
  cmp -s "$work/expected" "$work/got" || { diff "$work/expected" "$work/got" | grep '^[<>]' >&2; return 1; }
}

"$exec_" "$work/setup.exe" /S "/D=$win" || fail "the installer exited with $?"
same_rules || fail "after installing, the rules are not one per program (< expected, > made)"
"$exec_" "$work/setup.exe" /S || fail "the upgrade exited with $?"
same_rules || fail "after the upgrade, the rules are not one per program (< expected, > made)"

"$exec_" "$win\\uninstall.exe" /S || fail "the uninstaller exited with $?"
tries=0
while [ -e "$dir" ] && [ $tries -lt 100 ]; do
  sleep 0.2
  tries=$((tries + 1))
done
[ ! -e "$dir" ] || fail "the uninstaller left: $(cd "$dir" && find . | tr '\n' ' ')"
got=$(tr -d '\r' <"$rules")
[ "$got" = "$other" ] || fail "after uninstalling, the rules are: $got"
for p in Scoutra.exe Setupra.exe addp.exe; do
  [ -f "$stage/bin/$p" ] || continue
  grep -qF "advfirewall | firewall | delete | rule | name=ADDP Tools ($bits) $p" "$work/calls.txt" ||
    fail "the uninstaller did not delete the rule of $p"
done
[ $failed -eq 0 ] && echo "installer firewall: one rule per program added, kept once on upgrade, removed exactly"
exit $failed

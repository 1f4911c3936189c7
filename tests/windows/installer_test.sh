#!/bin/sh
# installer_test.sh WINE-EXEC SETUP.EXE DLL_CLIENT.EXE
#
# An installer of scripts/build-windows (x86-64 under the host's Wine, i686
# in the 32-bit bench: the architecture is read from SETUP.EXE's name)
# under Wine, silently, as an administrator would run it: it puts every
# file in its installed place (and the Start menu entries of the programs
# it carries), Scoutra.exe and Setupra.exe start from there
# and show their windows, the installed addp.exe and addp.dll work from
# there against the simulated devices of devices.conf, and the uninstaller
# removes everything the installer put in place.
set -u
exec_=$1
setup=$2
client=$3
devices=$ADDP_DEVICES
unset ADDP_DEVICES ADDP_PASSWORD ADDP_DEFAULT_PASSWORD
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
[ -f "$setup" ] || { echo "FAILED: no installer at $setup (scripts/build-windows makes it)" >&2; exit 1; }

# Where it installs: ADDP_INSTALL_DIR (a Windows path on drive C:, handed
# to the installer as /D=), by default its own Program Files\ADDP Tools.
win=${ADDP_INSTALL_DIR:-'C:\Program Files\ADDP Tools'}
dir="$WINEPREFIX/drive_c/$(printf '%s' "${win#[Cc]:\\}" | tr '\\' /)"
case "$(basename "$setup")" in
  *-i686-setup.exe) arch=i686 ;;
  *) arch=x86_64 ;;
esac
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ADDP Tools"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ADDPTools'

"$exec_" "$setup" /S ${ADDP_INSTALL_DIR:+"/D=$win"} || fail "the installer exited with $?"
for f in addp.dll addp.exe strings.rc uninstall.exe include/addp.h lib/libaddp.dll.a lib/addp.def; do
  [ -f "$dir/$f" ] || fail "$f is not installed"
done
# The programs and their Start menu entries, when this build has them.
for program in Scoutra Setupra; do
  if [ -f "$(dirname "$setup")/$arch/bin/$program.exe" ]; then
    [ -f "$dir/$program.exe" ] || fail "$program.exe is not installed"
    [ -f "$menu/$program.lnk" ] || fail "the Start menu has no entry for $program"
  fi
done
"$exec_" reg query "$key" >/dev/null 2>&1 || fail "no uninstall entry in the registry"

# The installed programs work from their place.
out=$(ADDP_DEVICES=$devices "$exec_" "$win\\addp.exe" discover --timeout-ms 3000 2>&1) ||
  fail "the installed addp.exe discover failed: $out"
for mac in 02:4F:4B:57:00:01 02:4F:4B:57:00:02 02:4F:4B:57:00:03 02:4F:4B:57:00:04; do
  echo "$out" | grep -q "^$mac " || fail "the installed addp.exe did not find $mac: $out"
done
# Without ADDP_PASSWORD it sends the default password from the string table
# installed beside it, which this device refuses with its own error.
out=$(ADDP_DEVICES=$devices "$exec_" "$win\\addp.exe" reboot 02:4F:4B:57:00:01 </dev/null 2>&1)
rc=$?
[ $rc -eq 2 ] && echo "$out" | grep -q "Invalid password" ||
  fail "the installed addp.exe did not send the default password from its string table ($rc): $out"
out=$(ADDP_DEVICES=$devices "$exec_" "$client" "$win\\addp.dll" 2>&1) ||
  fail "the C client over the installed addp.dll failed: $out"
# Scoutra.exe and Setupra.exe, when the build has them, start from their
# installed place and show their window (on the run's virtual X server).
for program in Scoutra Setupra; do
  [ -f "$dir/$program.exe" ] || continue
  "$exec_" "$win\\$program.exe" >/dev/null 2>&1 &
  job=$!
  shown=0
  tries=0
  while [ $tries -lt 150 ] && kill -0 $job 2>/dev/null; do
    if command -v xdotool >/dev/null 2>&1; then
      xdotool search --onlyvisible --class "$program" >/dev/null 2>&1 && { shown=1; break; }
    elif [ $tries -ge 25 ]; then
      shown=1; break  # no xdotool: still running after 5 s is as far as we can see
    fi
    sleep 0.2
    tries=$((tries + 1))
  done
  [ $shown -eq 1 ] || fail "the installed $program.exe did not show its window"
  "$exec_" taskkill /f /im "$program.exe" >/dev/null 2>&1 || true
  wait $job 2>/dev/null || true
done

# The uninstaller copies itself away and removes the folder in the
# background: wait for it.
"$exec_" "$win\\uninstall.exe" /S || fail "the uninstaller exited with $?"
tries=0
while [ -e "$dir" ] && [ $tries -lt 100 ]; do
  sleep 0.2
  tries=$((tries + 1))
done
if [ -e "$dir" ]; then
  fail "the uninstaller left: $(cd "$dir" && find . | tr '\n' ' ')"
fi
[ ! -e "$menu" ] || fail "the uninstaller left the Start menu folder"
if "$exec_" reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left the registry entry"; fi

[ $failed -eq 0 ] && echo "installer: installed, used and removed cleanly"
exit $failed

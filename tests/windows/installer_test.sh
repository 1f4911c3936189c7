#!/bin/sh
# installer_test.sh WINE-EXEC SETUP.EXE DLL_CLIENT.EXE INSTALLER.NSI STAGE VERSION
#
# The installer (x86-64 or i686, as its file name says) under Wine,
# silently, as an administrator runs it:
#   - it refuses a folder that holds the other architecture's installation;
#   - an older build (made here from the same script and STAGE, version
#     0.9.0) installs into a folder of the administrator's choice, with
#     addp.exe on PATH; the administrator edits the settings file addp.conf;
#   - the new installer refuses to upgrade while Scoutra.exe runs from that
#     folder, and changes nothing;
#   - it then upgrades in place: the same folder, the edited addp.conf kept
#     and used by the installed addp.exe, PATH holding the folder once, the
#     complete uninstall entry, a version resource in every program and DLL;
#   - the installed programs work from there (addp.exe and addp.dll against
#     the simulated devices of devices.conf, Scoutra and Setupra show their
#     windows);
#   - the uninstaller named by QuietUninstallString removes every file, the
#     Start menu folder, the registry entry and the PATH entry, and returns
#     its real exit status when it is done: 2, with nothing removed, while a
#     program of the folder runs.
# And the folder's permissions, as far as Wine shows them: Wine takes
# access lists but keeps none, so its trace of the calls shows what the
# installer sets: before any file is written, the administrator's folder
# is made with Administrators as owner and the protected list that lets only
# them and SYSTEM change it, and on the upgrade each file of the earlier
# installation gets the folder's entries only; the folder goes on PATH
# after that.
set -u
exec_=$1
setup=$2
client=$3
nsi=$4
stage=$5
version=$6
case "$(basename "$setup")" in
  *-i686-setup.exe) arch=i686 bits=32-bit other=x86_64 ;;
  *) arch=x86_64 bits=64-bit other=i686 ;;
esac
major=${version%%.*}
minor=${version#*.}
minor=${minor%%.*}
devices=$ADDP_DEVICES
unset ADDP_DEVICES ADDP_PASSWORD ADDP_DEFAULT_PASSWORD ADDP_SETTINGS
failed=0
fail() {
  printf "FAILED: %s\n" "$*" >&2
  failed=1
}
[ -f "$setup" ] || { echo "FAILED: no installer at $setup (scripts/build-windows makes it)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

dir="$WINEPREFIX/drive_c/Tools/ADDP"
win='C:\Tools\ADDP'
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ADDP Tools ($bits)"
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ADDPTools-$arch"
other_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ADDPTools-$other"
# The registry view where the other architecture's installer writes: the
# 32-bit one beside a 64-bit installer; the 64-bit one beside a 32-bit
# installer on 64-bit Windows; none on 32-bit Windows (a 32-bit prefix).
if [ $arch = x86_64 ]; then
  other_view=/reg:32
elif [ -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  other_view=/reg:64
else
  other_view=none
fi
windres=$arch-w64-mingw32-windres
command -v "$windres" >/dev/null || windres=$other-w64-mingw32-windres
envkey='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# One value of the registry ("" when absent); reg.exe writes CRLF lines.
regvalue() {
  "$exec_" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
system_path() { regvalue "$envkey" Path; }
path_before=$(system_path)
[ -n "$path_before" ] || fail "no system PATH in the registry to start from"

# ---- the folder's permissions, from Wine's trace of the calls ----
# The security descriptor texts the installer converts, and the calls that
# set them (path, object type 1 = file, what is set: -2147483643 =
# PROTECTED_DACL | DACL | OWNER, 536870917 = UNPROTECTED_DACL | DACL |
# OWNER); registry writes (NtSetValueKey) for the order of PATH.
trace_channels=trace+advapi,trace+security,trace+reg
folder_sddl='L"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"'
file_sddl='L"O:BAD:AI"'
# The text of a Windows path as the trace shows it.
traced() { printf 'L"%s"' "$(printf %s "$1" | sed 's/\\/\\\\/g')"; }
# First line number in file $1 holding $2 (a fixed text) and, after it, $3.
line_of() { grep -n -F -- "$2" "$1" | grep -F -- "${3:-}" | head -n 1 | cut -d: -f1; }

# The older build: the same files under an earlier version (compressed
# quickly: lzma takes five times the CPU).
makensis -V1 "-XSetCompressor /FINAL zlib" -DARCH=$arch -DSTAGE="$stage" -DVERSION=0.9.0 -DOUTFILE="$tmp/old-setup.exe" "$nsi" ||
  { echo "FAILED: makensis could not make the older build" >&2; exit 1; }

# 1. A folder that holds the other architecture's installation is refused
# (not on 32-bit Windows, which cannot hold a 64-bit one).
if [ "$other_view" = none ]; then
  echo "installer: no refusal case on 32-bit Windows: it holds no $other installation"
else
  "$exec_" reg add "$other_key" "$other_view" /v InstallLocation /d "$win" /f >/dev/null 2>&1 ||
    fail "could not stage the $other installation's entry"
  "$exec_" "$setup" /S "/D=$win"
  rc=$?
  [ $rc -eq 2 ] || fail "installing over the $other installation's folder exited with $rc, not 2"
  [ ! -e "$dir/addp.exe" ] || fail "the refused installation put files in place"
  "$exec_" reg delete "$other_key" "$other_view" /f >/dev/null 2>&1
fi

# 2. The older build into the administrator's folder, addp.exe on PATH.
ADDP_WINEDEBUG=$trace_channels,trace+file "$exec_" "$tmp/old-setup.exe" /S /PATH=yes "/D=$win" 2>"$tmp/install.trace" ||
  fail "the older build's installer exited with $?"
[ "$(regvalue "$key" DisplayVersion)" = 0.9.0 ] || fail "the older build is not registered"
[ -f "$dir/addp.conf" ] || fail "the older build did not install addp.conf"
case ";$(system_path);" in
  *";$win;"*) ;;
  *) fail "/PATH=yes did not put $win on PATH: $(system_path)" ;;
esac
# The new folder was made with its protection (the descriptor converted,
# then the folder created) before PATH was written;
# installer_folder_test.sh reads the descriptor it was made with.
n_sddl=$(line_of "$tmp/install.trace" "$folder_sddl")
n_set=$(line_of "$tmp/install.trace" "CreateDirectoryW $(traced "$win")")
n_path=$(line_of "$tmp/install.trace" "NtSetValueKey" 'L"Path",')
if [ -z "$n_sddl" ] || [ -z "$n_set" ] || [ "$n_set" -lt "$n_sddl" ]; then
  fail "the installer did not make $win with its protected owner and access list"
  grep -E 'CreateDirectoryW|ConvertStringSecurityDescriptor' "$tmp/install.trace" >&2
else
  [ -n "$n_path" ] && [ "$n_path" -gt "$n_set" ] || fail "PATH was not written after $win was protected (line ${n_path:-none})"
fi
# The string table that builds before addp.conf left beside addp.exe.
echo 'STRINGTABLE' >"$dir/strings.rc"
# The administrator sets the devices' password as the default.
sed -i 's/^default-password *=.*/default-password = right-pw\r/' "$dir/addp.conf"
grep -q '^default-password = right-pw' "$dir/addp.conf" || fail "could not edit addp.conf"
cp "$dir/addp.conf" "$tmp/edited.conf"

# Starts a program of the folder in the background ($running, job $job):
# Scoutra.exe, once its window shows, or addp.exe in a long search when the
# build has no GUI.
start_program_of_folder() {
  if [ -f "$dir/Scoutra.exe" ]; then
    running=Scoutra.exe
    "$exec_" "$win\\Scoutra.exe" >/dev/null 2>&1 &
    job=$!
    tries=0
    until xdotool search --onlyvisible --class Scoutra >/dev/null 2>&1 || [ $tries -ge 150 ]; do
      sleep 0.2
      tries=$((tries + 1))
    done
  else
    running=addp.exe
    "$exec_" "$win\\addp.exe" discover --timeout-ms 60000 >/dev/null 2>&1 &
    job=$!
    sleep 5
  fi
}

# 3. No upgrade while a program of the folder runs.
start_program_of_folder
"$exec_" "$setup" /S
rc=$?
[ $rc -eq 2 ] || fail "the upgrade while $running runs exited with $rc, not 2"
[ "$(regvalue "$key" DisplayVersion)" = 0.9.0 ] || fail "the refused upgrade changed the registered version"
"$exec_" taskkill /f /im $running >/dev/null 2>&1 || true
wait $job 2>/dev/null || true

# 4. The upgrade: no folder given, no PATH option.
ADDP_WINEDEBUG=$trace_channels "$exec_" "$setup" /S 2>"$tmp/upgrade.trace" || fail "the upgrade exited with $?"
# The folder protected again, and every file and folder of the earlier
# installation given the folder's entries only, Administrators as owner.
grep -q -F "SetNamedSecurityInfoW $(traced "$win") 1 -2147483643" "$tmp/upgrade.trace" ||
  fail "the upgrade did not protect $win again"
grep -q -F "$file_sddl" "$tmp/upgrade.trace" || fail "the upgrade did not convert the files' descriptor $file_sddl"
for f in addp.dll addp.exe addp.conf LICENSE.txt README.txt uninstall.exe strings.rc include 'include\addp.h' lib 'lib\addp.lib'; do
  grep -q -F "SetNamedSecurityInfoW $(traced "$win\\$f") 1 536870917" "$tmp/upgrade.trace" ||
    fail "the upgrade did not reset the owner and access list of $f"
done
[ "$(regvalue "$key" DisplayVersion)" = "$version" ] || fail "the upgrade is not registered as $version"
[ "$(regvalue "$key" InstallLocation)" = "$win" ] || fail "the upgrade did not stay in $win"
for f in addp.dll addp.exe addp.conf LICENSE.txt uninstall.exe include/addp.h lib/libaddp.dll.a lib/addp.lib lib/addp.def; do
  [ -f "$dir/$f" ] || fail "$f is not installed"
done
[ ! -e "$dir/strings.rc" ] || fail "the old string table is still installed"
cmp -s "$dir/addp.conf" "$tmp/edited.conf" || fail "the upgrade did not keep the edited addp.conf"
[ "$(find "$WINEPREFIX/drive_c/Program Files" -maxdepth 1 -name 'ADDP Tools*')" = "" ] ||
  fail "the upgrade went to Program Files instead of the installed folder"
n=$(system_path | tr ';' '\n' | grep -c -x -F "$win")
[ "$n" = 1 ] || fail "after the upgrade $win is $n times on PATH"
for program in Scoutra Setupra; do
  if [ -f "$stage/bin/$program.exe" ]; then
    [ -f "$dir/$program.exe" ] || fail "$program.exe is not installed"
    [ -f "$menu/$program.lnk" ] || fail "the Start menu has no entry for $program"
  fi
done

# The uninstall entry as Programs and Features shows it.
[ "$(regvalue "$key" DisplayName)" = "ADDP Tools ($bits)" ] || fail "DisplayName: $(regvalue "$key" DisplayName)"
[ "$(regvalue "$key" Publisher)" = "The Scoutra and Setupra authors" ] || fail "Publisher: $(regvalue "$key" Publisher)"
[ $(($(regvalue "$key" VersionMajor))) = "$major" ] && [ $(($(regvalue "$key" VersionMinor))) = "$minor" ] ||
  fail "VersionMajor/VersionMinor: $(regvalue "$key" VersionMajor) $(regvalue "$key" VersionMinor)"
case "$(regvalue "$key" DisplayIcon)" in
  "$win\\Scoutra.exe,0" | "$win\\uninstall.exe,0") ;;
  *) fail "DisplayIcon: $(regvalue "$key" DisplayIcon)" ;;
esac
size=$(regvalue "$key" EstimatedSize)
[ -n "$size" ] && [ $((size)) -gt 100 ] || fail "EstimatedSize: $size"
quiet=$(regvalue "$key" QuietUninstallString)
[ "$quiet" = "\"$win\\uninstall.exe\" /S _?=$win" ] || fail "QuietUninstallString: $quiet"

# A version resource in every program and DLL installed.
for f in "$dir"/*.exe "$dir"/*.dll; do
  rc_text=$($windres -i "$f" -O rc 2>/dev/null | tr -d '\0')
  printf "%s\n" "$rc_text" | grep -q 'VERSIONINFO' && printf "%s\n" "$rc_text" | grep -q 'The Scoutra and Setupra authors' ||
    fail "$(basename "$f") has no version resource naming the authors"
done

# 5. The installed programs work from their place. addp.exe takes the
# edited default password from addp.conf beside it, which this device
# accepts.
out=$(ADDP_DEVICES=$devices "$exec_" "$win\\addp.exe" discover --timeout-ms 3000 2>&1) ||
  fail "the installed addp.exe discover failed: $out"
for mac in 02:4F:4B:57:00:01 02:4F:4B:57:00:02 02:4F:4B:57:00:03 02:4F:4B:57:00:04; do
  printf "%s\n" "$out" | grep -q "^$mac " || fail "the installed addp.exe did not find $mac: $out"
done
out=$(ADDP_DEVICES=$devices "$exec_" "$win\\addp.exe" reboot 02:4F:4B:57:00:01 </dev/null 2>&1) ||
  fail "the installed addp.exe did not send the password of the edited addp.conf: $out"
printf "%s\n" "$out" | grep -qiF "default password from the settings file $win\\addp.conf" ||
  fail "the installed addp.exe did not name the addp.conf beside it: $out"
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
    xdotool search --onlyvisible --class "$program" >/dev/null 2>&1 && { shown=1; break; }
    sleep 0.2
    tries=$((tries + 1))
  done
  [ $shown -eq 1 ] || fail "the installed $program.exe did not show its window"
  "$exec_" taskkill /f /im "$program.exe" >/dev/null 2>&1 || true
  wait $job 2>/dev/null || true
done

# 6. The uninstaller as QuietUninstallString names it: run in place, it
# returns when it is done, with its real status. While a program runs from
# the folder that is 2, with nothing removed.
start_program_of_folder
"$exec_" "$win\\uninstall.exe" /S "_?=$win"
rc=$?
[ $rc -eq 2 ] || fail "uninstalling while $running runs exited with $rc, not 2"
[ -f "$dir/addp.dll" ] && [ -f "$dir/uninstall.exe" ] && [ "$(regvalue "$key" DisplayVersion)" = "$version" ] ||
  fail "the refused uninstallation removed something"
"$exec_" taskkill /f /im $running >/dev/null 2>&1 || true
wait $job 2>/dev/null || true
"$exec_" "$win\\uninstall.exe" /S "_?=$win" || fail "the uninstaller exited with $?"
# Done when it returns: the registry entry, PATH and the files are gone.
if "$exec_" reg query "$key" >/dev/null 2>&1; then fail "the uninstaller returned before removing its registry entry"; fi
for f in addp.dll addp.exe addp.conf Scoutra.exe lib/addp.lib; do
  [ ! -e "$dir/$f" ] || fail "the uninstaller returned before removing $f"
done
# Its own file goes once it has ended.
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
[ "$(system_path)" = "$path_before" ] || fail "PATH after uninstalling is not as before: $(system_path)"

[ $failed -eq 0 ] && echo "installer: refusals, upgrade with an edited addp.conf, use and removal as expected"
exit $failed

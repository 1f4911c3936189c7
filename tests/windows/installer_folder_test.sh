#!/bin/sh
# installer_folder_test.sh WINE-EXEC INSTALLER.NSI STAGE
#
# Which folders the installer (made here from INSTALLER.NSI and STAGE,
# compressed quickly, for the architecture STAGE is named for: .../x86_64
# or .../i686) takes, under Wine, silently with /PATH=yes:
#   - refused (exit status 2) with nothing changed: no file added or
#     removed, no folder made, no uninstall entry, PATH as it was: a folder
#     someone made beforehand with a DLL of theirs in it, or with the
#     earlier installation's names and a foreign file beside them or in
#     lib\, or with a link where lib\ is; C:\ProgramData; a folder in the
#     Windows folder; a name with ";" or with ".."; a folder that is a link
#     (Wine shows a Unix symbolic link as a reparse point, as Windows shows a
#     junction), or below one;
#   - taken: a new folder whose parent is new too. From Wine's server trace
#     (the requests as the Wine server gets them): each is made in one
#     request, as a new folder only (never opening one that is there), with
#     Administrators as owner and the protected list of SYSTEM and
#     Administrators full control and Users read and execute, before any
#     file in it is opened; it then goes on PATH, and the uninstaller takes
#     it off again;
#   - taken but not put on PATH: a name with "%".
# Wine shows every file as its user's and keeps no access lists: that the
# owner check refuses a folder a user made (empty or not), and that the
# lists hold, only real Windows can show.
set -u
exec_=$1
nsi=$2
stage=$3
unset ADDP_DEVICES ADDP_PASSWORD ADDP_DEFAULT_PASSWORD ADDP_SETTINGS
tmp=$(mktemp -d)
c="$WINEPREFIX/drive_c"
trap 'rm -rf "$tmp" "$c/Tools-folders" "$c/windows/addp-folder-test"' EXIT
passed=0
failed=0
arch=$(basename "$stage")
key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ADDPTools-$arch"
envkey='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
regvalue() {
  "$exec_" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}

makensis -V1 "-XSetCompressor /FINAL zlib" -DARCH="$arch" -DSTAGE="$stage" -DVERSION=1.1.0 \
  -DOUTFILE="$tmp/setup.exe" "$nsi" || { echo "FAILED: makensis" >&2; exit 1; }

# What is under C:\Tools-folders and the test's folder in C:\windows, with
# each file's checksum and each link's target.
snapshot() {
  (cd "$c" && find Tools-folders windows/addp-folder-test ProgramData 2>/dev/null | LC_ALL=C sort |
    while read -r f; do
      if [ -L "$f" ]; then
        printf '%s -> %s\n' "$f" "$(readlink "$f")"
      elif [ -f "$f" ]; then
        printf '%s %s\n' "$f" "$(md5sum <"$f" | cut -c1-32)"
      else
        printf '%s/\n' "$f"
      fi
    done)
}

# refused NAME FOLDER SETUP: SETUP (shell code, in C:\ as $c) makes what is
# there beforehand; the installer must refuse FOLDER and change nothing.
refused() {
  local name=$1 folder=$2 setup=$3 why="" rc
  rm -rf "$c/Tools-folders" "$c/windows/addp-folder-test"
  mkdir -p "$c/Tools-folders"
  (cd "$c" && eval "$setup")
  snapshot >"$tmp/before"
  path_before=$(regvalue "$envkey" Path)
  "$exec_" "$tmp/setup.exe" /S /PATH=yes "/D=$folder" >/dev/null 2>&1
  rc=$?
  [ $rc -eq 2 ] || why="$why; exit status $rc, not 2"
  snapshot >"$tmp/after"
  cmp -s "$tmp/before" "$tmp/after" ||
    why="$why; the files changed: $(diff "$tmp/before" "$tmp/after" | grep '^[<>]' | tr '\n' ' ')"
  path_after=$(regvalue "$envkey" Path)
  [ "$path_after" = "$path_before" ] || why="$why; PATH changed from '$path_before' to '$path_after'"
  ! "$exec_" reg query "$key" >/dev/null 2>&1 || why="$why; an uninstall entry was made"
  if [ -z "$why" ]; then
    passed=$((passed + 1)); echo "ok   refused: $name"
  else
    failed=$((failed + 1)); echo "FAIL $name$why"
    "$exec_" reg delete "$key" /f >/dev/null 2>&1
  fi
}

# The names an earlier installation leaves, as files of the stage.
earlier='mkdir -p Tools-folders/old/lib; for f in addp.dll addp.exe addp.conf; do cp "'"$stage"'/bin/$f" Tools-folders/old/; done'
# name                        folder                              what is there beforehand
refused foreign-dll            'C:\Tools-folders\pre'              'mkdir Tools-folders/pre; echo planted >Tools-folders/pre/version.dll'
refused earlier-and-foreign    'C:\Tools-folders\old'              "$earlier; echo planted >Tools-folders/old/version.dll"
refused foreign-in-lib         'C:\Tools-folders\old'              "$earlier; echo planted >Tools-folders/old/lib/evil.dll"
refused lib-is-a-link          'C:\Tools-folders\old'              "$earlier; rmdir Tools-folders/old/lib; mkdir Tools-folders/elsewhere; ln -s \"\$PWD/Tools-folders/elsewhere\" Tools-folders/old/lib"
refused programdata            'C:\ProgramData'                    ':'
refused in-windows             'C:\windows\addp-folder-test'       ':'
refused semicolon              'C:\Tools-folders\a;b'              ':'
refused dot-dot                'C:\Tools-folders\x\..\y'           ':'
refused folder-is-a-link       'C:\Tools-folders\link'             'mkdir Tools-folders/target; ln -s "$PWD/Tools-folders/target" Tools-folders/link'
refused below-a-link           'C:\Tools-folders\link\addp'        'mkdir Tools-folders/target; ln -s "$PWD/Tools-folders/target" Tools-folders/link'

# A new folder below a new folder. Wine's server writes its trace only when
# it starts with it: the running server is stopped, one that traces its
# requests into a file is started for the installer, and then one that does
# not. Each is started by hand with its output in a file, never by a Wine
# program whose output a command substitution reads (the server would keep
# that pipe open).
server() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver -p "$@" </dev/null >/dev/null 2>>"$tmp/server.trace"
}
rm -rf "$c/Tools-folders"
mkdir -p "$c/Tools-folders"
win='C:\Tools-folders\fresh\addp'
why=""
path_before=$(regvalue "$envkey" Path)
server -d1
"$exec_" "$tmp/setup.exe" /S /PATH=yes "/D=$win" >/dev/null 2>&1 || why="$why; the installer exited with $?"
server
sd='sd={control=00001404,owner=S-1-5-32-544,group=<not present>,sacl={},dacl={{type=ACCESS_ALLOWED,flags=3,mask=1f01ff,sid=S-1-5-18},{type=ACCESS_ALLOWED,flags=3,mask=1f01ff,sid=S-1-5-32-544},{type=ACCESS_ALLOWED,flags=3,mask=1200a9,sid=S-1-5-32-545}}}'
for folder in 'C:\\Tools-folders\\fresh' 'C:\\Tools-folders\\fresh\\addp'; do
  # Its first request: made as new (create=2, a folder: options 21), with
  # the descriptor.
  first=$(grep -n -F "name=L\"\\\\??\\\\$folder\"" "$tmp/server.trace" | grep -F ' create_file(' | head -n 1)
  case "$first" in
    *"create=2, options=00000021,"*"$sd,name="*) ;;
    *) why="$why; $folder was not made new with its protection in one step: ${first:-no request}" ;;
  esac
done
n_dir=$(grep -n -F ' create_file(' "$tmp/server.trace" | grep -F 'name=L"\\??\\C:\\Tools-folders\\fresh\\addp"' | head -n 1 | cut -d: -f1)
n_file=$(grep -n -F ' create_file(' "$tmp/server.trace" | grep -F 'name=L"\\??\\C:\\Tools-folders\\fresh\\addp\\' | head -n 1 | cut -d: -f1)
[ -n "$n_dir" ] && [ -n "$n_file" ] && [ "$n_file" -gt "$n_dir" ] ||
  why="$why; a file in the folder was opened before the folder was made protected (lines ${n_dir:-none}, ${n_file:-none})"
[ -f "$c/Tools-folders/fresh/addp/addp.exe" ] || why="$why; addp.exe is not installed"
case ";$(regvalue "$envkey" Path);" in
  *";$win;"*) ;;
  *) why="$why; the folder is not on PATH" ;;
esac
"$exec_" "$win\\uninstall.exe" /S "_?=$win" || why="$why; the uninstaller exited with $?"
[ "$(regvalue "$envkey" Path)" = "$path_before" ] || why="$why; PATH after uninstalling: $(regvalue "$envkey" Path)"
tries=0
while [ -e "$c/Tools-folders/fresh/addp" ] && [ $tries -lt 100 ]; do
  sleep 0.2
  tries=$((tries + 1))
done
[ ! -e "$c/Tools-folders/fresh/addp" ] || why="$why; the uninstaller left $(ls -A "$c/Tools-folders/fresh/addp")"
if [ -z "$why" ]; then
  passed=$((passed + 1)); echo "ok   taken: a new folder, made protected, on PATH, removed"
else
  failed=$((failed + 1)); echo "FAIL new folder$why"
fi

# A name with "%": installed, but not put on PATH, where Windows would read
# "%x%" as a variable.
win='C:\Tools-folders\50%x%'
why=""
path_before=$(regvalue "$envkey" Path)
"$exec_" "$tmp/setup.exe" /S /PATH=yes "/D=$win" >/dev/null 2>&1 || why="$why; the installer exited with $?"
[ -f "$c/Tools-folders/50%x%/addp.exe" ] || why="$why; addp.exe is not installed"
path_after=$(regvalue "$envkey" Path)
[ "$path_after" = "$path_before" ] || why="$why; PATH changed from '$path_before' to '$path_after'"
"$exec_" "$win\\uninstall.exe" /S "_?=$win" || why="$why; the uninstaller exited with $?"
if [ -z "$why" ]; then
  passed=$((passed + 1)); echo "ok   taken, not on PATH: a name with %"
else
  failed=$((failed + 1)); echo "FAIL name with %$why"
fi

echo "installer folders: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

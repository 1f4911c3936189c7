#!/bin/sh
# installer_password_test.sh WINE-EXEC INSTALLER.NSI STAGE STRINGS.RC
#
# An upgrade of an installation from before addp.conf, whose addp.exe took
# the default password from strings.rc beside it: the x86-64 installer
# (made here from INSTALLER.NSI and STAGE, compressed quickly) runs silently
# over a folder holding such a strings.rc, edited as each case says (the
# table STRINGS.RC as those builds shipped it), and no addp.conf; addp.conf
# must then give the carried-over password, or be the shipped file when
# nothing may be carried over (a table that not every user could read
# among them: addp.conf is readable by every user); an existing addp.conf
# is never changed; and the old strings.rc goes. Then the uninstaller removes it all.
set -u
exec_=$1
nsi=$2
stage=$3
strings=$4
unset ADDP_PASSWORD ADDP_DEFAULT_PASSWORD ADDP_SETTINGS
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

makensis -V1 "-XSetCompressor /FINAL zlib" -DARCH=x86_64 -DSTAGE="$stage" -DVERSION=1.1.0 \
  -DOUTFILE="$tmp/setup.exe" "$nsi" || { echo "FAILED: makensis" >&2; exit 1; }
dir="$WINEPREFIX/drive_c/Tools/ADDP-pw"
win='C:\Tools\ADDP-pw'

# old_table EN PL: strings.rc with text 10033 set to EN in the English table
# and PL in the Polish one (spelled as in the table: "" for a quote).
old_table() {
  perl -pe 'BEGIN { ($en, $pl) = splice(@ARGV, 0, 2) }
    $lang = $1 if /^LANGUAGE (\d+)/;
    s/^(\s*10033\s+)"mxqe"/$1 . "\"" . ($lang == 1033 ? $en : $pl) . "\""/e' "$1" "$2" "$strings"
}

# case NAME EXPECTED SETUP: SETUP (shell code) makes the old files in $dir;
# the installer runs; addp.conf must say "default-password = EXPECTED"
# ("=": addp.conf is the shipped file; "kept": as SETUP left it).
case_() {
  local name=$1 expected=$2 setup=$3 why="" out
  rm -f "$dir/addp.conf" "$dir/strings.rc"
  eval "$setup"
  cp "$dir/addp.conf" "$tmp/before.conf" 2>/dev/null || rm -f "$tmp/before.conf"
  out=$(ADDP_WINEDEBUG=trace+advapi,trace+security "$exec_" "$tmp/setup.exe" /S "/D=$win" 2>"$tmp/trace") ||
    why="$why; the installer exited with $?"
  [ ! -e "$dir/strings.rc" ] || why="$why; strings.rc is left"
  case "$expected" in
    =) cmp -s "$dir/addp.conf" "$stage/bin/addp.conf" || why="$why; addp.conf is not the shipped file: $(grep '^default-password' "$dir/addp.conf")" ;;
    kept) cmp -s "$dir/addp.conf" "$tmp/before.conf" || why="$why; the existing addp.conf was changed" ;;
    *)
      [ "$(grep '^default-password' "$dir/addp.conf")" = "default-password = $expected$(printf '\r')" ] ||
        why="$why; got $(grep '^default-password' "$dir/addp.conf" | od -c | head -n 2)"
      # The rest is the shipped file, CRLF lines included.
      [ "$(grep -v -e '^default-password' -e '^# Carried over' "$dir/addp.conf" | md5sum)" = \
        "$(grep -v '^default-password' "$stage/bin/addp.conf" | md5sum)" ] || why="$why; other lines changed"
      ! printf '%s' "$out" | grep -qF -- "$expected" || why="$why; the password was printed"
      ;;
  esac
  # A string table not every user could read is closed to administrators,
  # never given the folder's users-readable entries.
  if [ -n "$private" ]; then
    grep -q -F "SetNamedSecurityInfoW $strings_traced 1 -2147483643" "$tmp/trace" ||
      why="$why; strings.rc was not closed to administrators"
    ! grep -q -F "SetNamedSecurityInfoW $strings_traced 1 536870917" "$tmp/trace" ||
      why="$why; strings.rc was given the folder's entries"
    grep -q -F 'L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)"' "$tmp/trace" || why="$why; no administrators-only descriptor"
  fi
  if [ -z "$why" ]; then
    passed=$((passed + 1)); echo "ok   $name"
  else
    failed=$((failed + 1)); echo "FAIL $name$why"
  fi
}

strings_traced='L"C:\\Tools\\ADDP-pw\\strings.rc"'
private=""
mkdir -p "$dir"
# name                        expected        old files
case_ factory-table           =               'old_table mxqe mxqe >"$dir/strings.rc"'
case_ polish-only-with-quote  'a"b'           'old_table mxqe "a\"\"b" >"$dir/strings.rc"'
case_ utf8                    'zażółć'        'old_table zażółć zażółć >"$dir/strings.rc"'
case_ languages-disagree      =               'old_table Site-7! Other-8 >"$dir/strings.rc"'
case_ line-break-not-carried  =               'old_table "a\\nb" mxqe >"$dir/strings.rc"'
case_ existing-addp-conf      kept            'old_table Site-7! Site-7! >"$dir/strings.rc"; printf "default-password = mine\r\n" >"$dir/addp.conf"'
# A table that only its owner may read (Wine shows the Unix mode 0600 as an
# access list without Everyone): its password would be readable by every
# user in addp.conf.
private=1
case_ private-table-not-carried =             'old_table Site-7! Site-7! >"$dir/strings.rc"; chmod 600 "$dir/strings.rc"'
private=""

"$exec_" "$win\\uninstall.exe" /S || { failed=$((failed + 1)); echo "FAIL the uninstaller exited with $?"; }
tries=0
while [ -e "$dir" ] && [ $tries -lt 100 ]; do
  sleep 0.2
  tries=$((tries + 1))
done
[ ! -e "$dir" ] || { failed=$((failed + 1)); echo "FAIL the uninstaller left: $(ls -A "$dir")"; }

echo "installer, default password of strings.rc: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

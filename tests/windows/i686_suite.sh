#!/bin/sh
# i686_suite.sh OUTDIR
#
# The 32-bit Windows tests, run inside the 32-bit bench's guest
# (scripts/bench32, started by scripts/test-win32, which lays out the
# payload mounted at /bench): the same tests as the x86-64 ones under the
# host's Wine (tests/windows/CMakeLists.txt), plus the calling-convention
# check, all on the guest's loopback beside the Linux simulator
# (/bench/addp-devsim) and on a virtual X server. Each test's output goes to
# OUTDIR/<test>.log, never through a pipe (the Wine server would keep it
# open); a line "test <name>: passed|FAILED (<s> s)" each, then
# "N passed, N failed".
set -u
out=$1
b=/bench
export ADDP_DEVSIM=$b/addp-devsim
export ADDP_DEVICES=$b/tests/devices.conf
exec_=$b/scripts/wine-exec
mkdir -p "$out/screenshots"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

passed=0
failed=0
# say TEXT: a line of the log, also on the guest's console as it happens.
say() {
  echo "$*"
  [ ! -w /dev/console ] || echo "$*" >/dev/console 2>/dev/null || true
}
# run NAME COMMAND...: one test, its output in OUTDIR/NAME.log, bounded.
run() {
  name=$1; shift
  start=$(date +%s)
  rc=0
  timeout -k 5 300 "$@" >"$out/$name.log" 2>&1 </dev/null || rc=$?
  if [ $rc -eq 0 ]; then
    passed=$((passed + 1))
    say "test $name: passed ($(( $(date +%s) - start )) s)"
  else
    failed=$((failed + 1))
    say "test $name: FAILED, status $rc ($(( $(date +%s) - start )) s); the end of its output:"
    tail -n 40 "$out/$name.log" | sed 's/^/    /'
  fi
}

# The simulator is an amd64 Linux program of the build: every shared
# library it needs must be in the guest.
if ldd "$ADDP_DEVSIM" >"$out/devsim-ldd.log" 2>&1 && ! grep -q "not found" "$out/devsim-ldd.log"; then
  passed=$((passed + 1)); echo "test devsim_libraries: passed"
else
  failed=$((failed + 1)); echo "test devsim_libraries: FAILED"; cat "$out/devsim-ldd.log"
fi

# The Wine server and Wine's own processes, started once with their output
# in a file, so no later command substitution hands them its pipe.
start=$(date +%s)
wineserver -p
wine wineboot >"$out/wineboot.log" 2>&1
say "wine server and prefix up in $(( $(date +%s) - start )) s"
# Without its adapter table Windows' side cannot search at all; say so once
# here rather than through every search that fails.
wine ipconfig /all >"$out/ipconfig.log" 2>&1
grep -q '127\.0\.0\.1' "$out/ipconfig.log" ||
  say "Wine lists no loopback adapter (ipconfig.log): does the prefix lack its nsiproxy service?"

# Marlett, Wine's font of the caption buttons: the real-input runs click
# the close box that it draws.
cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null ||
  say "no Marlett font (fonts-wine) in the guest: the virtual desktop draws no caption buttons"

bin=$b/bin
t=$b/tests
run unit_tests "$exec_" "$bin/addp_unit_tests.exe"
run net_tests "$exec_" "$bin/addp_windows_net_tests.exe"
run dll_client "$exec_" "$bin/addp_dll_client.exe" "$bin/addp.dll"
run msvc_client "$exec_" "$b/msvc_client/msvc_client.exe"
run stack_check env ADDP_DEVICES="$t/stack-check-devices.conf" "$exec_" "$bin/addp_stack_check.exe" 1000
sed -n 's/\r$//; /calls\| ms$/s/^/    /p' "$out/stack_check.log"
run finder_ui "$exec_" "$bin/win_finder_ui_tests.exe"
run wizard_ui "$exec_" "$bin/win_wizard_ui_tests.exe" --gtest_filter=-CancelWays/*
run wizard_ui_cancel env ADDP_DEVICES="$t/cancel-device.conf" "$exec_" "$bin/win_wizard_ui_tests.exe" \
  --gtest_filter=CancelWays/*
# Scoutra.exe and Setupra.exe as users run them, in Wine's virtual desktop,
# with the pointer and keyboard; the last run leaves the pictures (taken 2 s
# after each step: the emulated machine paints slowly).
export REAL_INPUT_SHOT_DELAY=2
run real_input_finder env REAL_INPUT_SHOTS="$out/screenshots" \
  "$t/real_input_test.sh" finder "$exec_" "$bin/win_probe.exe" "$bin/Scoutra.exe"
run real_input_wizard "$t/real_input_test.sh" wizard "$exec_" "$bin/win_probe.exe" "$bin/Setupra.exe"
run real_input_wizard_finish env REAL_INPUT_SHOTS="$out/screenshots" \
  "$t/real_input_test.sh" wizard-finish "$exec_" "$bin/win_probe.exe" "$bin/Setupra.exe" "$bin/addp.exe"
run cli "$t/cli_test.sh" "$exec_" "$bin/addp.exe"
setup=$(ls "$b"/dist/addp-tools-*-i686-setup.exe)
version=${setup##*/addp-tools-}
version=${version%-i686-setup.exe}
run installer "$t/installer_test.sh" "$exec_" "$setup" "$bin/addp_dll_client.exe" \
  "$b/packaging/installer.nsi" "$b/dist/i686" "$version"
run installer_folders "$t/installer_folder_test.sh" "$exec_" "$b/packaging/installer.nsi" "$b/dist/i686"

wineserver -k 2>/dev/null || true
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

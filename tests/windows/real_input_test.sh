#!/bin/sh
# real_input_test.sh finder|wizard|wizard-finish WINE_EXEC WIN_PROBE PROGRAM.exe [ADDP.exe]
#
# Scoutra.exe or Setupra.exe as a user runs it: modal, in Wine's own virtual
# desktop (which draws captions, frames and close boxes), driven with the
# pointer and keyboard of the X server (xdotool), beside the simulator
# playing real-input-devices.conf. win_probe.exe reads where the windows
# and controls are and what they show; the simulator's log shows what
# reached the device. Run by scripts/test-windows (network namespace,
# virtual X server, Wine prefix of the build tree) for x86-64, and by the
# 32-bit bench's suite (i686_suite.sh) for i686.
#
#   finder: the main window centred on the work area; a search lists the
#           device; "Configure IP Settings" opens its dialog centred over
#           the main window; Escape closes it with nothing sent; again, a
#           new last octet and the device's password typed, Enter applies:
#           set-network and reboot reach the device and the list then shows
#           it at its new address; the close box ends the program.
#   wizard: the sheet centred on the work area; Next through the pages; on
#           the save page the device refuses the default password and the
#           password dialog opens over the sheet, leaving its status line
#           and progress bar visible; the password typed and Enter; during
#           the pause after the network step, a click on the close box
#           (REAL_INPUT_CANCEL=closebox, the default: the sheet must answer
#           the probe's hit tests within the pause), Escape (=Escape) or
#           Alt+F4 (=alt+F4) closes the wizard and no reboot command reaches
#           the device.
#   wizard-finish: Setupra from welcome to finish: the device chosen, a new
#           address and gateway typed into the fixed settings, the summary,
#           the refused default password and the right one typed, the save
#           and the reboot; the finish page shows once the device is back,
#           and then addp.exe (ADDP.exe) reads the typed address and gateway
#           from the device; Finish closes the wizard.
#
# With REAL_INPUT_SHOTS naming a folder, pictures of the windows along the
# way go there: NAME.png (NAME.xwd without ImageMagick, dialogs then black)
# of the whole virtual desktop, and NAME.rect with the window's "left top
# right bottom" on it, to cut it out; REAL_INPUT_SHOT_DELAY (seconds,
# default 0.5) is the wait for the windows to be painted first.
set -eu
scenario=$1 wine_exec=$2 probe_exe=$3 program=$4 cli_exe=${5:-}
cancel=${REAL_INPUT_CANCEL:-closebox}
here=$(cd "$(dirname "$0")" && pwd)
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "real_input_test: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "real_input_test: no X display (run it through scripts/test-windows)" >&2; exit 1; }

tmp=$(mktemp -d)
log=$tmp/devsim.log
runner=""
finish() {
  status=$?
  if [ $status -ne 0 ] && command -v import >/dev/null; then
    # What the screen showed, beside the test's build tree.
    import -window root "$PWD/real_input_$scenario-failed.png" 2>/dev/null &&
      echo "the screen: $PWD/real_input_$scenario-failed.png"
  fi
  if [ -n "$runner" ] && kill -0 "$runner" 2>/dev/null; then
    # The program did not end: end the run's Wine processes.
    wineserver -k 2>/dev/null || true
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
  fi
  if [ $status -ne 0 ]; then
    echo "--- simulator log"
    grep -v '^discovery' "$log" 2>/dev/null | head -40 || true
  fi
  rm -rf "$tmp"
  exit $status
}
trap finish EXIT

fail() {
  echo "real_input_test ($scenario): $*" >&2
  exit 1
}

# probe ARG...: win_probe's answer about the desktop's windows (carriage
# returns dropped).
probe() {
  WIN_PROBE_DESKTOP=realinput "$wine_exec" "$probe_exe" "$@" >"$tmp/probe" 2>"$tmp/probe.err" || {
    cat "$tmp/probe.err" >&2
    return 1
  }
  tr -d '\r' <"$tmp/probe"
}

# The desktop's corner on the X screen: Windows' screen pixels start there.
desktop_x=0 desktop_y=0 desktop_id=""
find_desktop() {
  for _ in $(seq 100); do
    id=$(xwininfo -root -children 2>/dev/null | awk '/"realinput - Wine desktop"|"Wine desktop"/ {print $1; exit}')
    if [ -n "$id" ]; then
      desktop_id=$id
      info=$(xwininfo -id "$id")
      desktop_x=$(echo "$info" | awk '/Absolute upper-left X:/ {print $4}')
      desktop_y=$(echo "$info" | awk '/Absolute upper-left Y:/ {print $4}')
      return 0
    fi
    sleep 0.1
  done
  fail "no Wine desktop window on the X screen"
}

# shot NAME TITLE: a picture of the desktop and where the window TITLE is
# on it, with REAL_INPUT_SHOTS set.
shot() {
  [ -n "${REAL_INPUT_SHOTS:-}" ] || return 0
  mkdir -p "$REAL_INPUT_SHOTS"
  sleep "${REAL_INPUT_SHOT_DELAY:-0.5}"      # the last change painted
  # ImageMagick's import reads each X window of the desktop on its own: a
  # dialog over the sheet is one with another visual, which a dump of the
  # screen (xwd) shows black.
  if command -v import >/dev/null; then
    import -window "$desktop_id" "$REAL_INPUT_SHOTS/$1.png" || fail "no picture $1"
  else
    xwd -silent -id "$desktop_id" >"$REAL_INPUT_SHOTS/$1.xwd" || fail "no picture $1"
  fi
  box "$(probe window "$2")" >"$REAL_INPUT_SHOTS/$1.rect" || fail "no window \"$2\" for the picture $1"
}

# click X Y: a click of the left button at Windows' screen pixel X, Y.
click() {
  xdotool mousemove $((desktop_x + $1)) $((desktop_y + $2)) sleep 0.1 click 1
}
click_control() {  # TITLE ID
  at=$(probe control "$1" "$2") || fail "no control $2 in \"$1\""
  # shellcheck disable=SC2086
  click $at
}
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }

# box WINDOW_LINE and owner WINDOW_LINE: the window's and its owner's
# rectangles "l t r b" of a "window" answer.
box() { set -- $1; echo "$1 $2 $3 $4"; }
owner() { set -- $1; echo "$5 $6 $7 $8"; }
# centred INNER OUTER: the centre of the rectangle "l t r b" INNER is within
# 2 pixels of OUTER's.
centred() {
  set -- $1 $2
  dx=$(( ($1 + $3) - ($5 + $7) )) dy=$(( ($2 + $4) - ($6 + $8) ))
  [ "${dx#-}" -le 4 ] && [ "${dy#-}" -le 4 ]
}
# overlap A B: the rectangles "l t r b" A and B share pixels.
overlap() {
  set -- $1 $2
  [ "$1" -lt "$7" ] && [ "$5" -lt "$3" ] && [ "$2" -lt "$8" ] && [ "$6" -lt "$4" ]
}
# wait_log PATTERN SECONDS [COUNT]: the simulator's log has COUNT (default 1)
# lines starting with PATTERN.
wait_log() {
  n=0
  until [ "$(grep -c "^$1" "$log")" -ge "${3:-1}" ]; do
    n=$((n + 1))
    [ $n -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
}
# wait_rows TITLE ID TEXT SECONDS: a row of the list shows TEXT.
wait_rows() {
  n=0
  until probe rows "$1" "$2" | grep -q "$3"; do
    n=$((n + 1))
    [ $n -le "$4" ] || return 1
    sleep 1
  done
}

started=$(date +%s)
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 ADDP_DEVICES=$here/real-input-devices.conf ADDP_DEVSIM_LOG=$log \
  "$wine_exec" explorer /desktop=realinput,1024x768 "$program" >"$tmp/program.log" 2>&1 &
runner=$!
find_desktop
work=$(probe workarea)

case "$scenario" in
  finder)
    main=$(probe window Scoutra 60000) || fail "Scoutra's window did not open"
    main=$(box "$main")
    centred "$main" "$work" || fail "the main window $main is not centred on the work area $work"
    wait_rows Scoutra 1006 "192.168.50.10" 20 || fail "the search did not list the device"
    shot scoutra-main Scoutra

    click_control Scoutra 1001                        # Configure IP Settings
    dialog=$(probe window "IP Address Setting" 15000) || fail "no IP settings dialog"
    [ "$(owner "$dialog")" = "$main" ] || fail "the IP settings dialog's owner is not the main window"
    dialog=$(box "$dialog")
    centred "$dialog" "$main" || fail "the IP settings dialog ($dialog) is not centred over the main window ($main)"
    keys Escape
    probe gone "IP Address Setting" 5000 || fail "Escape did not close the IP settings dialog"
    if grep -q '^set-network\|^reboot\|^dhcp' "$log"; then fail "a command reached the device after Escape"; fi

    # The main window refreshes twice, 5 s apart, after the dialog: the
    # device is listed again after the second.
    sleep 1
    wait_rows Scoutra 1006 "192.168.50.10" 20 || fail "the list did not show the device again after the refreshes"
    click_control Scoutra 1001
    probe window "IP Address Setting" 20000 >/dev/null || fail "no IP settings dialog the second time"
    set -- $(probe rect "IP Address Setting" 1007)      # the address: its last part
    click $(($3 - ($3 - $1) / 8)) $((($2 + $4) / 2))
    keys End BackSpace BackSpace                        # "10"
    type_text 77
    click_control "IP Address Setting" 1010             # the password
    keys End BackSpace BackSpace BackSpace BackSpace
    type_text right-pw
    keys Return
    wait_log set-network 10 || fail "Enter sent no set-network command"
    wait_log reboot 15 || fail "no reboot command after the network settings"
    probe gone "IP Address Setting" 30000 || fail "the IP settings dialog did not close after the apply"
    wait_rows Scoutra 1006 "192.168.50.77" 30 || fail "the list does not show the device at its new address"

    click $(probe closebox Scoutra)
    ;;

  wizard)
    sheet_title="Device Configuration Wizard Sample"
    sheet=$(probe window "$sheet_title" 60000) || fail "Setupra's wizard did not open"
    sheet=$(box "$sheet")
    centred "$sheet" "$work" || fail "the wizard $sheet is not centred on the work area $work"
    next=12324                                          # the sheet's Next button
    click_control "$sheet_title" $next                  # welcome
    wait_rows "$sheet_title" 1009 "192.168.50.10" 20 || fail "the discovery page did not list the device"
    sleep 0.5                                           # Next is enabled once rows are shown
    click_control "$sheet_title" $next                  # discovery: row 0
    probe rect "$sheet_title" 1013 >/dev/null || sleep 1
    click_control "$sheet_title" $next                  # network settings as they are
    probe rect "$sheet_title" 1035 >/dev/null || sleep 1
    click_control "$sheet_title" $next                  # summary
    dialog=$(probe window "Enter Root Password" 20000) || fail "the refused password opened no password dialog"
    sheet=$(box "$(probe window "$sheet_title")")
    [ "$(owner "$dialog")" = "$sheet" ] || fail "the password dialog's owner is not the wizard"
    dialog=$(box "$dialog")
    overlap "$dialog" "$sheet" || fail "the password dialog ($dialog) is not over the wizard ($sheet)"
    for control in 1051 1042; do                        # status line, progress bar
      r=$(probe rect "$sheet_title" $control)
      if overlap "$dialog" "$r"; then fail "the password dialog ($dialog) covers control $control ($r)"; fi
    done
    type_text right-pw
    keys Return
    wait_log set-network 10 2 || fail "no second set-network command after the password"
    sleep 1                                             # within the 5 s pause that follows the step
    case "$cancel" in
      closebox)
        at=$(probe closebox "$sheet_title") || fail "no close box found during the pause"
        # shellcheck disable=SC2086
        click $at
        ;;
      *) keys $cancel ;;
    esac
    probe gone "$sheet_title" 15000 || fail "$cancel did not close the wizard"
    sleep 1
    if grep -q '^reboot' "$log"; then fail "a reboot command reached the device after $cancel"; fi
    ;;

  wizard-finish)
    [ -n "$cli_exe" ] || fail "wizard-finish needs addp.exe as its fifth argument"
    sheet_title="Device Configuration Wizard Sample"
    back=12323 next=12324 finish=12325                  # the sheet's buttons
    probe window "$sheet_title" 60000 >/dev/null || fail "Setupra's wizard did not open"
    wait_control() {  # ID SECONDS: the page with control ID is shown
      n=0
      until probe rect "$sheet_title" "$1" >/dev/null 2>&1; do
        n=$((n + 1))
        [ $n -le "$2" ] || return 1
        sleep 1
      done
    }
    # type_last ID TEXT: the last part of the address control ID retyped
    # (as many backspaces as it has digits: one more would step back into
    # the part before it).
    type_last() {
      old=$(probe text "$sheet_title" "$1")
      set -- "$1" "$2" $(probe rect "$sheet_title" "$1")
      click $(($5 - ($5 - $3) / 8)) $((($4 + $6) / 2))
      keys End
      old=${old##*.}
      n=${#old}
      while [ "$n" -gt 0 ]; do keys BackSpace; n=$((n - 1)); done
      type_text "$2"
    }
    shot setupra-1-welcome "$sheet_title"
    click_control "$sheet_title" $next
    wait_rows "$sheet_title" 1009 "192.168.50.10" 20 || fail "the discovery page did not list the device"
    sleep 0.5
    shot setupra-2-discovery "$sheet_title"
    click_control "$sheet_title" $next                  # row 0 chosen
    wait_control 1017 20 || fail "Next did not show the network settings"
    click_control "$sheet_title" 1013                   # the fixed settings
    type_last 1017 77                                   # 192.168.50.77
    type_last 1019 254                                  # gateway 192.168.50.254
    shot setupra-3-network "$sheet_title"
    click_control "$sheet_title" $next
    wait_control 1038 20 || fail "Next did not show the summary"
    report=$(probe text "$sheet_title" 1038)
    printf "%s\n" "$report" | grep -q "192.168.50.77" || fail "the summary does not show the typed address: $report"
    shot setupra-4-summary "$sheet_title"
    click_control "$sheet_title" $next                  # the save, with the default password
    probe window "Enter Root Password" 30000 >/dev/null || fail "the refused password opened no password dialog"
    type_text right-pw
    shot setupra-5-saving-password "$sheet_title"
    keys Return
    wait_log set-network 20 2 || fail "no second set-network command after the password"
    wait_log reboot 30 || fail "no reboot command after the network settings"
    wait_control 1053 90 || fail "the finish page did not show after the reboot"
    shot setupra-6-finish "$sheet_title"
    # The device as addp.exe sees it, while the simulator still runs.
    env -u ADDP_DEVICES "$wine_exec" "$cli_exe" info 02:4F:4B:57:00:21 >"$tmp/info" 2>&1 ||
      { cat "$tmp/info" >&2; fail "addp.exe could not read the device"; }
    tr -d '\r' <"$tmp/info" | grep -q "^IP address: *192.168.50.77$" ||
      fail "the device does not report the typed address: $(cat "$tmp/info")"
    tr -d '\r' <"$tmp/info" | grep -q "^Gateway: *192.168.50.254$" ||
      fail "the device does not report the typed gateway: $(cat "$tmp/info")"
    click_control "$sheet_title" $finish
    probe gone "$sheet_title" 15000 || fail "Finish did not close the wizard"
    ;;
  *)
    fail "unknown scenario"
    ;;
esac

n=0
while kill -0 "$runner" 2>/dev/null; do
  n=$((n + 1))
  [ $n -le 150 ] || fail "the program did not end"
  sleep 0.1
done
wait "$runner" || true
runner=""
echo "real_input_test ($scenario): passed in $(( $(date +%s) - started )) s"

#!/bin/sh
# i686_gui.sh BINDIR SHOTDIR
#
# Scoutra.exe and Setupra.exe as a user meets them, on the virtual X server
# of the 32-bit bench's guest, driven with real keystrokes (xdotool):
#   - Scoutra lists the simulated devices of devices.conf; a picture of its
#     window (SHOTDIR/i686-scoutra-main.xwd);
#   - Setupra goes from welcome to finish with one simulated device: Next,
#     the device found and chosen, a fixed address typed in, the summary,
#     the save, the password asked for and typed, the finish page; a picture
#     of each page (SHOTDIR/i686-setupra-*.xwd); then addp.exe asks the
#     device and must see the address that was typed.
set -u
bin=$1
shots=$2
sim=""
app=""
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
stop() {
  [ -z "$app" ] || { kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; }
  [ -z "$sim" ] || { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; }
  app="" sim=""
}
trap stop EXIT
unset ADDP_DEVICES ADDP_PASSWORD

# simulator ARGS...: the simulator in the background, once it listens.
simulator() {
  log=$(mktemp)
  "$ADDP_DEVSIM" "$@" >"$log" 2>&1 &
  sim=$!
  for _ in $(seq 100); do grep -q listening "$log" && return 0; sleep 0.05; done
  cat "$log" >&2
  fail "the simulator did not start"
}
# window NAME: waits up to 60 s for the program's visible window; prints it.
window() {
  for _ in $(seq 300); do
    w=$(xdotool search --onlyvisible --class "$1" 2>/dev/null | tail -n 1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}
shot() {
  xwd -silent -id "$1" >"$shots/$2.xwd" 2>/dev/null || fail "no picture $2"
}
key() {
  xdotool key --window "$win" "$@"
  sleep 1
}

# ---- Scoutra ---------------------------------------------------------------
simulator --devices "$(dirname "$0")/devices.conf"
wine "$bin/Scoutra.exe" >/dev/null 2>&1 &
app=$!
if win=$(window Scoutra); then
  # The first search answers within a second; the list fills after it.
  sleep 4
  shot "$win" i686-scoutra-main
else
  fail "Scoutra.exe showed no window"
fi
wine taskkill /f /im Scoutra.exe >/dev/null 2>&1
stop

# ---- Setupra ---------------------------------------------------------------
simulator --device "mac=02:4F:4B:57:00:04,ip=192.168.40.14,mask=255.255.255.0,gateway=192.168.40.1,dhcp=1,host-name=wine-target,hardware-type=9,password=right-pw" \
  --reboot-silence-ms 300
wine "$bin/Setupra.exe" >/dev/null 2>&1 &
app=$!
if win=$(window Setupra); then
  sleep 2
  shot "$win" i686-setupra-1-welcome
  key Return                 # Next
  sleep 3                    # the search finds the one device
  shot "$win" i686-setupra-2-discovery
  key Return                 # Next, with the device chosen
  # Network settings: from the DHCP choice down to the fixed one, then
  # the three addresses.
  key Down
  key Tab
  xdotool type --window "$win" --delay 80 "192.168.40.77"
  key Tab
  xdotool type --window "$win" --delay 80 "255.255.255.0"
  key Tab
  xdotool type --window "$win" --delay 80 "192.168.40.254"
  sleep 1
  shot "$win" i686-setupra-3-network
  key Return                 # Next
  shot "$win" i686-setupra-4-summary
  key Return                 # Next: the save starts with the default password
  # The device refuses it; the password dialog asks.
  pw=""
  for _ in $(seq 100); do
    pw=$(xdotool search --onlyvisible --name "Root Password" 2>/dev/null | tail -n 1)
    [ -n "$pw" ] && break
    sleep 0.2
  done
  if [ -n "$pw" ]; then
    sleep 1
    xwd -silent -root >"$shots/i686-setupra-5-saving-password.xwd" 2>/dev/null
    xdotool type --window "$pw" --delay 80 "right-pw"
    xdotool key --window "$pw" Return
  else
    xwd -silent -root >"$shots/no-password-dialog.xwd" 2>/dev/null
    fail "Setupra asked for no password"
  fi
  # The save, the reboot and the device seen again.
  sleep 15
  shot "$win" i686-setupra-6-finish
  out=$(mktemp)
  wine "$bin/addp.exe" info 02:4F:4B:57:00:04 >"$out" 2>&1
  cat "$out"
  grep -q "192.168.40.77" "$out" || fail "the device does not report the address typed in Setupra"
  grep -q "192.168.40.254" "$out" || fail "the device does not report the gateway typed in Setupra"
  key Return                 # Finish
  sleep 2
  if xdotool search --onlyvisible --class Setupra >/dev/null 2>&1; then fail "Setupra did not close on Finish"; fi
else
  fail "Setupra.exe showed no window"
fi
wine taskkill /f /im Setupra.exe >/dev/null 2>&1
stop
[ $failed -eq 0 ] && echo "gui: Scoutra listed the devices; Setupra configured the device from welcome to finish"
exit $failed

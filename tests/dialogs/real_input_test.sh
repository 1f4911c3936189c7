#!/bin/sh
# real_input_test.sh finder|wizard PROGRAM ADDP_DEVSIM ADDP_CLI
#
# Scoutra or Setupra (the Linux builds) as a technician uses them: on a
# private X server (Xvfb), driven with the X server's pointer and keyboard
# (xdotool), beside the simulator playing one device at 10.1.0.21 with the
# gateway 0.0.0.0. A whole address and a gateway are typed over the ones
# the device reported, as people type them (a click into the first part,
# End, backspaces, then the dotted address), and the device is then asked
# with addp what it took:
#
#   finder: "Configure IP Settings", the address typed, Tab twice to the
#           gateway and it typed, Enter (Apply); the device applies
#           192.168.77.10 and 192.168.77.1.
#   wizard: Next to the network settings, the address and the gateway
#           typed, Next to the summary and the save; the same.
#
# Only inside a network namespace of the test bench (interfaces lo, addp*
# and veth* only): ctest runs it through scripts/netns-run. Positions are
# the templates' dialog units at the dialog font's base units (6 x 13 px,
# ui/README.md) from the window's top-left corner.
set -eu
scenario=$1 program=$2 devsim=$3 cli=$4
mac=02:4F:4B:57:00:31

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "real_input_test: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
ip=$(command -v ip || true)
[ -n "$ip" ] || for p in /usr/sbin/ip /sbin/ip /usr/bin/ip; do [ -x "$p" ] && ip=$p && break; done
[ -n "$ip" ] || { echo "real_input_test: the ip command (iproute2) is missing" >&2; exit 1; }
for link in $("$ip" -o link show | sed -E 's/^[0-9]+: ([^:@]+).*/\1/'); do
  case "$link" in
    lo | addp* | veth*) ;;
    *) echo "real_input_test: refusing to run beside interface \"$link\"; run it in the bench (scripts/netns-run)" >&2
       exit 1 ;;
  esac
done

tmp=$(mktemp -d)
log=$tmp/devsim.log
xvfb="" sim="" prog=""
finish() {
  status=$?
  for p in $prog $sim $xvfb; do kill "$p" 2>/dev/null || true; done
  for p in $prog $sim $xvfb; do wait "$p" 2>/dev/null || true; done
  if [ $status -ne 0 ]; then
    echo "--- simulator log"
    grep -v '^discovery' "$log" 2>/dev/null | head -40 || true
    echo "--- program output"
    head -40 "$tmp/program.log" 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit $status
}
trap finish EXIT
trap 'exit 1' INT TERM
fail() {
  echo "real_input_test ($scenario): $*" >&2
  exit 1
}

mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb=$!
read -r display <"$tmp/display" || fail "Xvfb did not start"
export DISPLAY=":$display"
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 LANGUAGE=en_US QT_QPA_PLATFORM=xcb

cat >"$tmp/devices.conf" <<EOF
[device]
mac = $mac
ip = 10.1.0.21
mask = 255.255.255.0
gateway = 0.0.0.0
dhcp = 0
host-name = real-input
hardware-type = 9
password = typed-pw
reboot-silence-ms = 300
EOF
# The programs offer the device's password first.
printf 'default-password = typed-pw\n' >"$tmp/addp.conf"
export ADDP_SETTINGS="$tmp/addp.conf"
"$devsim" --devices "$tmp/devices.conf" --verbose >"$log" 2>&1 &
sim=$!
n=0
until grep -q listening "$log"; do
  n=$((n + 1))
  { [ $n -le 100 ] && kill -0 "$sim" 2>/dev/null; } || fail "the simulator did not start: $(cat "$log")"
  sleep 0.05
done

"$program" >"$tmp/program.log" 2>&1 &
prog=$!

# window NAME SECONDS: the id of the shown window called NAME.
window() {
  n=0
  while :; do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    n=$((n + 1))
    [ $n -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
}
# at ID: the window's corner and size as X Y WIDTH HEIGHT.
at() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}
# click X Y: a click of the left button at screen pixel X, Y.
click() { xdotool mousemove "$1" "$2" sleep 0.1 click 1 sleep 0.2; }
# du_x N, du_y N: dialog units in pixels, rounded as the layer maps them.
du_x() { echo $((($1 * 6 + 2) / 4)); }
du_y() { echo $((($1 * 13 + 4) / 8)); }
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }
# retype X Y BACKSPACES TEXT: a click into the address field's first part at
# dialog units X, Y of the origin in ox, oy; End, the backspaces, the text.
retype() {
  click $((ox + $(du_x "$1"))) $((oy + $(du_y "$2")))
  keys End
  n=$3
  while [ "$n" -gt 0 ]; do keys BackSpace; n=$((n - 1)); done
  type_text "$4"
}
# wait_log PATTERN SECONDS: the simulator's log has a line starting with it.
wait_log() {
  n=0
  until grep -q "^$1" "$log"; do
    n=$((n + 1))
    [ $n -le $(($2 * 10)) ] || return 1
    sleep 0.1
  done
}

case "$scenario" in
  finder)
    main=$(window Scoutra 30) || fail "Scoutra's window did not open"
    wait_log discovery 20 || fail "Scoutra sent no search"
    sleep 1.5                                   # the device listed, row 0 selected
    set -- $(at "$main")
    # Configure IP Settings; once more while the list is still empty (a
    # slow machine): the button then only says that no device is selected.
    dialog=""
    for _ in 1 2 3 4 5; do
      click $(($1 + $(du_x 412))) $(($2 + $(du_y 57)))
      dialog=$(window "IP Address Setting" 4) && break
    done
    [ -n "$dialog" ] || fail "no IP settings dialog"
    set -- $(at "$dialog")
    ox=$1 oy=$2
    # 1007 (80,114 100x15) holds 10.1.0.21: its first part "10". Tab
    # twice, past the mask, to the gateway 1009 (0.0.0.0): its first part
    # selected, typed over.
    retype 91 121 2 192.168.77.10
    keys Tab Tab
    type_text 192.168.77.1
    keys Return                                 # Apply
    ;;
  wizard)
    title="Device Configuration Wizard Sample"
    sheet=$(window "$title" 30) || fail "Setupra's wizard did not open"
    set -- $(at "$sheet")
    sx=$1 sy=$2 sw=$3 sh=$4
    next() { click $((sx + sw - 132)) $((sy + sh - 21)); }
    next                                        # welcome
    wait_log discovery 20 || fail "the discovery page sent no search"
    sleep 2.5                                   # the device listed; Next enabled
    next                                        # discovery: row 0 chosen
    sleep 1
    # The page sits a margin (7 units) from the left, above the buttons'
    # band: 302 px from the bottom for pages of 154 units.
    ox=$((sx + $(du_x 7))) oy=$((sy + sh - 302))
    # 1017 (103,73 80x12) holds 10.1.0.21; the gateway 1019 (103,103) 0.0.0.0.
    retype 112 79 2 192.168.77.10
    retype 112 109 1 192.168.77.1
    next                                        # to the summary
    sleep 1
    next                                        # the save
    ;;
  *) fail "unknown scenario" ;;
esac

wait_log set-network 20 || fail "no set-network command reached the device"
wait_log reboot 30 || fail "no reboot command after the network settings"
# The device as addp sees it once it is back.
n=0
until "$cli" info "$mac" >"$tmp/info" 2>&1; do
  n=$((n + 1))
  [ $n -le 20 ] || { cat "$tmp/info" >&2; fail "addp could not read the device"; }
  sleep 0.5
done
grep -q "^IP address: *192.168.77.10$" "$tmp/info" ||
  fail "the device does not have the typed address: $(cat "$tmp/info")"
grep -q "^Gateway: *192.168.77.1$" "$tmp/info" ||
  fail "the device does not have the typed gateway: $(cat "$tmp/info")"
grep -q "^Subnet mask: *255.255.255.0$" "$tmp/info" ||
  fail "the device's mask changed: $(cat "$tmp/info")"
[ "$(grep -c '^set-network' "$log")" -eq 1 ] || fail "not one set-network command: $(grep -c '^set-network' "$log")"
echo "real_input_test ($scenario): the device took 192.168.77.10, gateway 192.168.77.1"

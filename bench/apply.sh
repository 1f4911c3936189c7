#!/bin/sh
# apply.sh [BUILD_DIR [REBOOT_SILENCE_MS [REPEAT]]]
#
# Wall time of "addp apply" for a plan of one device against a plan of 64,
# in one run, in a network namespace of its own (scripts/netns-run) with
# addp-devsim's devices, all with the same reboot silence (default 3000 ms,
# the simulator's own default). Every line of both plans asks for a change
# (odd devices a fixed address, even ones DHCP), so each device runs the
# whole sequence with the program's own pauses and limits: the command, 10 s
# of pauses, the reboot, polls a second apart until it answers, the
# read-back. Each plan runs REPEAT times (default 3) against a fresh
# simulator; the program's own discovery (default limits) is included.
# Then once a mixed plan of 64 lines (8 already as planned, one device that
# refuses the password, one unknown MAC): a dry run and the apply, with the
# commands that the simulator's log shows.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
silence=${2:-3000}
repeat=${3:-3}
addp=$build/tools/addp-cli/addp
devsim=$build/tools/addp-devsim/addp-devsim
for p in "$addp" "$devsim"; do
  [ -x "$p" ] || { echo "apply.sh: $p is missing (build addp_cli and addp-devsim)" >&2; exit 1; }
done

exec scripts/netns-run sh -c '
  set -eu
  addp=$1 devsim=$2 silence=$3 repeat=$4
  work=$(mktemp -d)
  trap "rm -rf \"$work\"" EXIT
  # A plan for the first N devices that --generate makes (MAC 02:4F:4B:00:00:xx
  # from 0, now 10.1.0.x/8): odd ones a fixed address, even ones DHCP.
  plan() {
    i=0
    echo "mac,ip,mask,gateway"
    while [ "$i" -lt "$1" ]; do
      mac=$(printf "02:4F:4B:00:00:%02X" "$i")
      if [ $((i % 2)) -eq 1 ]; then echo "$mac,10.20.0.$((i + 1)),255.255.0.0,10.20.0.254"; else echo "$mac,dhcp"; fi
      i=$((i + 1))
    done
  }
  now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
  run() {
    n=$1
    plan "$n" >"$work/plan-$n.csv"
    "$devsim" --generate "$n" --reboot-silence-ms "$silence" --verbose 2>"$work/devsim.log" &
    sim=$!
    sleep 0.5
    start=$(now_ms)
    status=0
    ADDP_PASSWORD=mxqe "$addp" apply "$work/plan-$n.csv" >"$work/report.txt" 2>"$work/err.txt" || status=$?
    end=$(now_ms)
    kill "$sim"; wait "$sim" || true
    applied=$(grep -c "  applied " "$work/report.txt" || true)
    reboots=$(grep -c "^reboot from" "$work/devsim.log" || true)
    echo "$n device(s): $((end - start)) ms, exit $status, $applied applied, $reboots reboot commands seen"
    [ "$status" -eq 0 ] && [ "$applied" -eq "$n" ] || { cat "$work/report.txt" "$work/err.txt"; exit 1; }
    echo "$((end - start))" >>"$work/times-$n"
  }
  median() { sort -n "$1" | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
  echo "reboot silence $silence ms, $repeat runs each, $(nproc) CPUs"
  k=0
  while [ "$k" -lt "$repeat" ]; do
    run 1
    run 64
    k=$((k + 1))
  done
  one=$(median "$work/times-1")
  many=$(median "$work/times-64")
  echo "median: 1 device $one ms, 64 devices $many ms, ratio $(awk "BEGIN { printf \"%.2f\", $many / $one }")"

  # The mixed plan: 64 lines for 62 generated devices (the first 8 already
  # as planned), one device that refuses the password and one MAC that is
  # not there. A dry run first, then the apply; the simulator logs every
  # request it gets (--verbose).
  refuser=02:4F:4B:00:01:00 unknown=02:4F:4B:00:0F:FF
  { plan 62 | awk -F, -v OFS=, "NR > 1 && NR <= 9 { \$2 = \"10.1.0.\" (NR - 1); \$3 = \"255.0.0.0\"; \$4 = \"10.0.0.1\" } { print }"
    echo "$refuser,dhcp"; echo "$unknown,dhcp"; } >"$work/mixed.csv"
  "$devsim" --generate 62 --reboot-silence-ms "$silence" --verbose \
    --device "mac=$refuser,ip=10.1.1.0,mask=255.0.0.0,gateway=10.0.0.1,dhcp=0,password=other" 2>"$work/mixed.log" &
  sim=$!
  sleep 0.5
  commands() { grep -E "^(set-network|dhcp|reboot) from" "$work/mixed.log" || true; }
  dry=0; "$addp" apply --dry-run "$work/mixed.csv" >"$work/dry.txt" 2>&1 || dry=$?
  echo "mixed plan, dry run: exit $dry, $(tail -n 1 "$work/dry.txt"); commands the simulator got: $(commands | wc -l)"
  status=0; ADDP_PASSWORD=mxqe "$addp" apply "$work/mixed.csv" >"$work/mixed.txt" 2>&1 || status=$?
  kill "$sim"; wait "$sim" || true
  commands >"$work/commands"
  unchanged=0 i=0
  while [ "$i" -lt 8 ]; do
    unchanged=$((unchanged + $(grep -c "for $(printf "02:4F:4B:00:00:%02X" "$i") " "$work/commands" || true)))
    i=$((i + 1))
  done
  echo "mixed plan, apply: exit $status, $(tail -n 1 "$work/mixed.txt")"
  echo "  commands the simulator got: $(wc -l <"$work/commands") in all, $unchanged to the 8 unchanged devices," \
       "$(grep -c "for $unknown " "$work/commands" || true) to the unknown MAC," \
       "$(grep -c "for $refuser " "$work/commands" || true) to the refusing device"
  grep "^$refuser" "$work/mixed.txt" | sed "s/   */  /g"
' apply.sh "$addp" "$devsim" "$silence" "$repeat"

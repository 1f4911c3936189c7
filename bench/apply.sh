#!/bin/sh
# apply.sh [BUILD_DIR [REBOOT_SILENCE_MS [REPEAT]]]
#
# Wall time of "addp apply" for plans of 1, 100 and 1,000 devices, first on
# a clean network, then with 5 % of the ADDP datagrams dropped each way, in
# one run, in a network namespace of its own (scripts/netns-run) with
# addp-devsim's devices, all with the same reboot silence (default 3000 ms,
# the simulator's own default). The loss is made with nftables inside that
# namespace (numgen random on the output hook, which on loopback sees both
# directions), never on the host. Every line of every plan asks for a change
# (odd devices a fixed address, even ones DHCP), so each device runs the
# whole sequence with the program's own defaults: no --jobs, the descriptor
# limit of "ulimit -n 1024". Each plan runs REPEAT times (default 1) against
# a fresh simulator; the program's own discovery is included. For every run:
# the exit status, the outcomes, and from the simulator's log (--verbose) the
# devices whose last settings command has no reboot command after it
# ("left unrebooted"), and the most threads and the peak resident memory of
# the program. Then once a mixed plan of 64 lines (8 already as
# planned, one device that refuses the password, one unknown MAC): a dry run
# and the apply, with the commands that the simulator's log shows.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
silence=${2:-3000}
repeat=${3:-1}
addp=$build/tools/addp-cli/addp
devsim=$build/tools/addp-devsim/addp-devsim
for p in "$addp" "$devsim"; do
  [ -x "$p" ] || { echo "apply.sh: $p is missing (build addp_cli and addp-devsim)" >&2; exit 1; }
done
command -v nft >/dev/null 2>&1 || [ -x /usr/sbin/nft ] || { echo "apply.sh: nft (nftables) is missing" >&2; exit 1; }

exec scripts/netns-run sh -c '
  set -eu
  addp=$1 devsim=$2 silence=$3 repeat=$4
  PATH=$PATH:/usr/sbin:/sbin
  work=$(mktemp -d)
  trap "nft delete table inet bench_loss 2>/dev/null || true; rm -rf \"$work\"" EXIT
  # Only in a namespace of our own: nothing but loopback here.
  if ip -o link show | grep -qv " lo:"; then echo "apply.sh: not in a private namespace" >&2; exit 1; fi
  ulimit -n 1024
  # A plan for the first N devices that --generate makes (MAC 02:4F:4B:00:xx:xx
  # from 0, now 10.1.x.x/8): odd ones a fixed address, even ones DHCP.
  plan() {
    i=0
    echo "mac,ip,mask,gateway"
    while [ "$i" -lt "$1" ]; do
      mac=$(printf "02:4F:4B:00:%02X:%02X" $((i / 256)) $((i % 256)))
      if [ $((i % 2)) -eq 1 ]; then
        echo "$mac,10.20.$((i / 250)).$((i % 250 + 1)),255.255.0.0,10.20.255.254"
      else
        echo "$mac,dhcp"
      fi
      i=$((i + 1))
    done
  }
  now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
  loss() {
    nft delete table inet bench_loss 2>/dev/null || true
    [ "$1" -gt 0 ] || return 0
    nft add table inet bench_loss
    nft add chain inet bench_loss out "{ type filter hook output priority 0; }"
    nft add rule inet bench_loss out udp dport 2362 numgen random mod 100 lt "$1" drop
    nft add rule inet bench_loss out udp sport 2362 numgen random mod 100 lt "$1" drop
  }
  # The devices whose last set-network or dhcp request has no reboot after it.
  unrebooted() {
    awk "/^(set-network|dhcp) from/ { for (i = 1; i <= NF; i++) if (\$i == \"for\") last[\$(i + 1)] = \"set\" }
         /^reboot from/ { for (i = 1; i <= NF; i++) if (\$i == \"for\") last[\$(i + 1)] = \"reboot\" }
         END { n = 0; for (m in last) if (last[m] == \"set\") n++; print n }" "$1"
  }
  run() {
    n=$1 percent=$2
    plan "$n" >"$work/plan-$n.csv"
    loss 0
    "$devsim" --generate "$n" --reboot-silence-ms "$silence" --verbose 2>"$work/devsim.log" &
    sim=$!
    sleep 0.5
    loss "$percent"
    start=$(now_ms)
    status=0
    ADDP_PASSWORD=mxqe "$addp" apply "$work/plan-$n.csv" >"$work/report.txt" 2>"$work/err.txt" &
    app=$!
    # The most threads the program had, sampled every 200 ms, and its peak
    # resident memory.
    threads=0 peak=0
    while kill -0 "$app" 2>/dev/null; do
      t=$(awk "/^Threads:/ { print \$2 }" "/proc/$app/status" 2>/dev/null || echo 0)
      h=$(awk "/^VmHWM:/ { print \$2 }" "/proc/$app/status" 2>/dev/null || echo 0)
      [ "${t:-0}" -gt "$threads" ] && threads=$t
      [ "${h:-0}" -gt "$peak" ] && peak=$h
      sleep 0.2
    done
    wait "$app" || status=$?
    end=$(now_ms)
    loss 0
    kill "$sim"; wait "$sim" || true
    summary=$(tail -n 1 "$work/report.txt")
    left=$(unrebooted "$work/devsim.log")
    again=$(grep -c "ran once more" "$work/report.txt" || true)
    quiet=$(grep -c "no reply" "$work/report.txt" || true)
    repeated=$(grep -c "sent [0-9]* times" "$work/report.txt" || true)
    echo "$n device(s), $percent % loss: $((end - start)) ms, exit $status, left unrebooted $left," \
         "threads at most $threads, peak RSS $peak kB; $summary;" \
         "lines with a repeated command $repeated, an unconfirmed one $quiet, a second sequence $again"
    if [ "$status" -ne 0 ]; then grep -v "  applied  " "$work/report.txt" | head -n 20; head -n 20 "$work/err.txt"; fi
    echo "$((end - start))" >>"$work/times-$n-$percent"
  }
  median() { sort -n "$1" | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
  echo "reboot silence $silence ms, $repeat run(s) each, ulimit -n $(ulimit -n), $(nproc) CPUs"
  for percent in 0 5; do
    k=0
    while [ "$k" -lt "$repeat" ]; do
      for n in 1 100 1000; do run "$n" "$percent"; done
      k=$((k + 1))
    done
    one=$(median "$work/times-1-$percent")
    for n in 100 1000; do
      many=$(median "$work/times-$n-$percent")
      echo "median, $percent % loss: 1 device $one ms, $n devices $many ms, ratio $(awk "BEGIN { printf \"%.2f\", $many / $one }")"
    done
  done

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

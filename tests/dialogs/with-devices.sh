#!/bin/sh
# with-devices.sh DEVSIM DEVICES PROGRAM [ARG...]
#
# Runs PROGRAM beside the device simulator DEVSIM playing the device file
# DEVICES (what scripts/wine-exec does for the Windows programs); exits with
# the program's status. Only in the bench: the simulator refuses to run on a
# real network, and so does the program.
set -eu
devsim=$1 devices=$2
shift 2
log=$(mktemp)
"$devsim" --devices "$devices" >"$log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$log"' EXIT
tries=0
until grep -q "listening" "$log"; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$sim" 2>/dev/null; then
    echo "with-devices: the simulator did not start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
status=0
"$@" || status=$?
exit $status

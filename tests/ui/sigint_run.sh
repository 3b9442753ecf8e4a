#!/usr/bin/env bash
# The real updater on Qt's offscreen platform, interrupted with Ctrl+C (SIGINT) after a second:
# it must write the crash report into TEMP and end with status 3.
#   sigint_run.sh <path of zemro-fwupdate>
set -u
exe=$1
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT

TEMP=$temp QT_QPA_PLATFORM=offscreen "$exe" --demo done >"$temp/out" 2>&1 &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid"
status=$?

crash=$temp/zemro-firmware-update-crash.txt
fail() { echo "FAIL: $*"; cat "$temp/out"; [ -f "$crash" ] && cat "$crash"; exit 1; }
[ "$status" -eq 3 ] || fail "exit status $status, not 3"
[ -f "$crash" ] || fail "no crash report in TEMP"
head -1 "$crash" | grep -qx "ZEMRO Firmware Update did not start." || fail "crash report heading"
grep -q "argv:   \[.*'--demo', 'done'\]" "$crash" || fail "argument list"
grep -qi "interrupt" "$crash" || fail "the report does not name the interrupt"
echo "interrupted run: status 3 and $crash written"

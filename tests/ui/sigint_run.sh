#!/usr/bin/env bash
# The real updater on Qt's offscreen platform, interrupted with Ctrl+C (SIGINT): it must write the
# crash report into TEMP and end with status 3.
#   sigint_run.sh <path of zemro-fwupdate>
#       in a demo state, interrupted once its Ctrl+C handler is in place;
#   sigint_run.sh <path of zemro-fwupdate> <path of the exit probe library>
#       while the check job waits for a silent unit on the simulated bus (LD_LIBRARY_PATH must
#       point at it): the program must end at once, without running its exit handlers under the
#       job, which the probe would report.
set -u
exe=$1
probe=${2:-}
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT

if [ -z "$probe" ]; then
    args=(--demo done)
    TEMP=$temp QT_QPA_PLATFORM=offscreen "$exe" "${args[@]}" >"$temp/out" 2>&1 &
    pid=$!
    # The program catches SIGINT once it has set up its guard: the kernel shows that as bit 2 of
    # the caught signals in /proc. Before then, Ctrl+C would end it with 130 like any program.
    # Until the child has become the updater it is still this shell, whose own SIGINT handler
    # shows in the same place, so its mask counts only once /proc names the updater's file.
    program=$(readlink -f "$exe")
    for _ in $(seq 400); do
        caught=
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ] &&
            caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
        [ -n "$caught" ] && (( 0x$caught & 0x2 )) && break
        caught=
        sleep 0.05
    done
    [ -n "$caught" ] || {
        echo "FAIL: the updater never caught SIGINT within 20 s"
        kill "$pid" 2>/dev/null
        cat "$temp/out"
        exit 1
    }
else
    args=()
    # In a build with AddressSanitizer the probe is preloaded ahead of its runtime, which it
    # refuses unless told that the order is intended.
    ZEMRO_SIM_STATE=$temp/unit ZEMRO_SIM_TIMELINE=app@0 ZEMRO_SIM_APP_SILENT=1 \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    LD_PRELOAD=$probe TEMP=$temp QT_QPA_PLATFORM=offscreen "$exe" >"$temp/out" 2>&1 &
    pid=$!
    # The check job has sent its version query and now waits for an answer that never comes.
    for _ in $(seq 200); do
        grep -q '^query' "$temp/unit/app.log" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^query' "$temp/unit/app.log" 2>/dev/null || {
        echo "FAIL: the check job never asked the unit"
        kill "$pid" 2>/dev/null
        cat "$temp/out"
        exit 1
    }
fi
kill -INT "$pid"
wait "$pid"
status=$?

crash=$temp/zemro-firmware-update-crash.txt
fail() { echo "FAIL: $*"; cat "$temp/out"; [ -f "$crash" ] && cat "$crash"; exit 1; }
[ "$status" -eq 3 ] || fail "exit status $status, not 3"
[ -f "$crash" ] || fail "no crash report in TEMP"
head -1 "$crash" | grep -qx "ZEMRO Firmware Update did not start." || fail "crash report heading"
if [ -z "$probe" ]; then
    grep -q "argv:   \[.*'--demo', 'done'\]" "$crash" || fail "argument list"
fi
grep -qi "interrupt" "$crash" || fail "the report does not name the interrupt"
grep -q "Details were written to" "$temp/out" || fail "the notice is missing"
if grep -q "exit handlers ran" "$temp/out"; then fail "the exit handlers ran while the job went on"; fi
echo "interrupted run: status 3 and $crash written"

#!/usr/bin/env bash
# Runs a Windows test program under Wine: the emulator of the cross build, through which CTest
# runs every Windows test and lists each program's tests.
#
# Now and then, on a busy machine, Wine ends a program before it has started it: status 1 and not
# a byte of output, about 15 ms after the start (seen twice in some 2 400 starts, with three Wine
# sessions on the machine). Wine's loader has silent ways to end so (it exits with the status of a
# wine server that it started itself and that failed), and WINEDEBUG=-all keeps Wine's own errors
# out of the tests' output. Every test program here prints before it runs a test (GoogleTest's
# first lines, on standard output), so a run that printed nothing there never ran: it is said so
# (on standard error, out of the list of tests that CTest reads) and started once more. A run that
# printed anything stands as it ended, as does the second start.
set -u
output=$(mktemp "${TMPDIR:-/tmp}/zemro-wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT

wine "$@" | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
    echo "Wine ended the program with status $status before it printed anything; starting it again." >&2
    wine "$@"
    status=$?
fi
exit "$status"

#!/bin/sh
# Runs the Windows test programs of the cross build ($1, default build-windows) under Wine, through
# CTest as on Linux. Wine gets a prefix of its own in a temporary folder, removed at the end, so
# nothing of the person's own Wine setup is read or changed.
set -eu
build=${1:-build-windows}

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zemro-wine.XXXXXX")
# The fetch tests trust their test CA only in the prefix named here, the one this run made.
ZEMRO_TEST_WINE_PREFIX=$WINEPREFIX
export WINEPREFIX ZEMRO_TEST_WINE_PREFIX
export WINEDEBUG=-all
# No Mono or Gecko: the tests need neither, and asking for them would wait on a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT INT TERM

wineboot --init >/dev/null 2>&1
# One Wine server for the whole run, instead of one started and stopped around every test. The
# server that wineboot started must be gone first: while it lingers, `wineserver -p` ends with
# status 2 and makes nothing persistent.
wineserver -w
wineserver -p
# Wine's own background programs start with the first program run in the prefix and keep its
# output open. Started here, they never hold the pipe on which CTest reads a test program's list
# of tests, which otherwise waits for them until its time-out.
wine cmd /c exit >/dev/null 2>&1
cd "$build" && ctest --output-on-failure --timeout 600 -j2

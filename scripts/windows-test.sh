#!/bin/sh
# Runs the Windows test programs of the cross build ($1, default build-windows) under Wine, through
# CTest as on Linux, in a Wine prefix and on an Xvfb display of their own (wine-session.sh).
set -eu
build=${1:-build-windows}
. "$(dirname "$0")/wine-session.sh"
cd "$build" && ctest --output-on-failure --timeout 600 -j2

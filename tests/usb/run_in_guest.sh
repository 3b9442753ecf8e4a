#!/bin/sh
# Runs the USB tests in the guest (scripts/usb-guest.sh), once through each of Debian's hidapi
# libraries, and prints how long each round took. Arguments go to the test program, e.g.
# --gtest_filter=FlasherOverUsb.*.
#   tests/usb/run_in_guest.sh BUILD [ARGS...]
set -u
build=${1:?usage: run_in_guest.sh BUILD [ARGS...]}
shift
src=$(cd "$(dirname "$0")/../.." && pwd)
export QT_QPA_PLATFORM=offscreen FONTCONFIG_FILE="$src/tests/support/fonts.conf"
# One HTTPS update server for both rounds: its certificates take seconds to make under emulation.
https=$(mktemp -d)/https
python3 "$src/tests/support/https_fixture.py" start "$https" > /dev/null || exit 1
export ZEMRO_TEST_HTTPS_SERVER=$https
status=0
for library in libhidapi-hidraw.so.0 libhidapi-libusb.so.0; do
    echo "=== the USB tests through $library"
    start=$(date +%s)
    ZEMRO_HIDAPI=$library "$build/tests/bin/usb_tests" "$@" || status=1
    echo "=== through $library took $(($(date +%s) - start)) s"
done
python3 "$src/tests/support/https_fixture.py" stop "$https"
exit $status

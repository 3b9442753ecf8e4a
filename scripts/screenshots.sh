#!/usr/bin/env bash
# Renders the updater window to PNG pictures under docs/: the Qt window without a desktop (Qt's
# offscreen platform), then the Win32 window of the cross build under Wine on an Xvfb display
# (docs/windows-*.png). Each: the six demo states, a write in progress with the upgrade-mode
# steps, the progress bar and the Details log open, and a write from which the unit leaves.
#   scripts/screenshots.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]   (default: build build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
windows_build=${2:-build-windows}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target zemro-window-shot >/dev/null
shot="$build/tests/bin/zemro-window-shot"
export QT_QPA_PLATFORM=offscreen
# The tree's own fonts, as the tests that compare these pictures use them (and Wine below).
export FONTCONFIG_FILE=$PWD/tests/support/fonts.conf
mkdir -p docs

for state in up-to-date available upgrade writing done error; do
    "$shot" "docs/window-$state.png" --demo "$state" 2>/dev/null
    echo "docs/window-$state.png"
done

"$shot" docs/window-writing-details.png \
    --device 1.1.16 --server 1.1.17 \
    --status "Writing firmware. Do not disconnect anything." busy \
    --steps --bar 620 --details 2>/dev/null
echo "docs/window-writing-details.png"

# A real write in progress: the write job on the simulated unit, which enters upgrade mode a
# second in.
cmake --build "$build" --target zemro_simunit_hidraw >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 -c "
import sys
image = bytearray((i * 7 + 3) % 251 for i in range(208660))
image[1000:1015] = b'ZEMROFW:1.1.17\\0'
open(sys.argv[1], 'wb').write(image)" "$tmp/zemro-V1.1.17.bin"
LD_LIBRARY_PATH="$build/simunit" ZEMRO_SIM_STATE="$tmp/unit" ZEMRO_SIM_TIMELINE="none@0,boot@1" \
ZEMRO_SIM_TURNAROUND_MS=2 \
    "$shot" docs/window-real-write.png --device 1.1.16 --server 1.1.17 --details --write "$tmp/zemro-V1.1.17.bin" \
    2>/dev/null
echo "docs/window-real-write.png"

# A write from which the unit leaves part-way: the failure opens the log, whose last lines are
# longer than the view and stand there from their beginning.
LD_LIBRARY_PATH="$build/simunit" ZEMRO_SIM_STATE="$tmp/unit-leaves" ZEMRO_SIM_TIMELINE="boot@0" \
ZEMRO_SIM_VANISH_AT_PACKET=1000 \
    "$shot" docs/window-failed-write.png --device 1.1.16 --server 1.1.17 --write "$tmp/zemro-V1.1.17.bin" \
    2>/dev/null
echo "docs/window-failed-write.png"

# The Win32 window of the cross build, under Wine on an Xvfb display of its own.
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
    cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
fi
cmake --build "$windows_build" --target zemro-window-shot zemro_simunit >/dev/null
(
    . scripts/wine-session.sh
    windows_shot="$windows_build/tests/bin/zemro-window-shot.exe"
    picture() {
        out=$1
        shift
        wine "$windows_shot" "$(winepath -w "$tmp/shot.bmp")" "$@" >/dev/null 2>&1
        python3 scripts/bmp-to-png.py "$tmp/shot.bmp" "$out"
        echo "$out"
    }
    for state in up-to-date available upgrade writing done error; do
        picture "docs/windows-window-$state.png" --demo "$state"
    done
    picture docs/windows-window-writing-details.png \
        --device 1.1.16 --server 1.1.17 \
        --status "Writing firmware. Do not disconnect anything." busy \
        --steps --bar 620 --details
    ZEMRO_HIDAPI=$(winepath -w "$windows_build/simunit/hidapi.dll") \
    ZEMRO_SIM_STATE=$(winepath -w "$tmp/windows-unit") ZEMRO_SIM_TIMELINE="none@0,boot@1" \
    ZEMRO_SIM_TURNAROUND_MS=2 \
        picture docs/windows-window-real-write.png --device 1.1.16 --server 1.1.17 --details \
        --write "$(winepath -w "$tmp/zemro-V1.1.17.bin")"
    ZEMRO_HIDAPI=$(winepath -w "$windows_build/simunit/hidapi.dll") \
    ZEMRO_SIM_STATE=$(winepath -w "$tmp/windows-unit-leaves") ZEMRO_SIM_TIMELINE="boot@0" \
    ZEMRO_SIM_VANISH_AT_PACKET=1000 \
        picture docs/windows-window-failed-write.png --device 1.1.16 --server 1.1.17 \
        --write "$(winepath -w "$tmp/zemro-V1.1.17.bin")"
)

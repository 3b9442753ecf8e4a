#!/usr/bin/env bash
# Renders the updater window to PNG pictures under docs/, without a desktop (Qt's offscreen
# platform): the six demo states, and a write in progress with the upgrade-mode steps, the
# progress bar and the Details log open.
#   scripts/screenshots.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target zemro-window-shot >/dev/null
shot="$build/tests/bin/zemro-window-shot"
export QT_QPA_PLATFORM=offscreen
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

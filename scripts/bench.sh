#!/usr/bin/env bash
# Runs the benchmarks: the bootloader link's write speed on the simulated unit, four units written
# at once against one alone (zemro-isp --all), a verified 32 MiB download from a local HTTPS
# server, and the window's pump under a flood of messages.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
for bench in bench_isp_write bench_all_units bench_fetch bench_ui; do
    echo "== $bench"
    if [ "$bench" = bench_ui ]; then
        QT_QPA_PLATFORM=offscreen "$build/bench/bin/$bench"
    else
        "$build/bench/bin/$bench"
    fi
    echo
done

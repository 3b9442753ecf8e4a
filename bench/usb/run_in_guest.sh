#!/usr/bin/env bash
# The benchmark of `make usb-bench`, run in the QEMU guest (scripts/usb-guest.sh): the bench
# flasher's write of a 208660-byte image (3732 packets with the connect, the identification and
# the start) over the USB gadget, against the floor client (bench_usb_floor), which sends the same
# packets through the same library and does nothing else. Emulation makes single times swing, so
# they come in five pairs, taken in turns, and the median of the pairs' ratios is printed for each
# hidapi library (goal: at most 1.05). Then both are counted under strace: the system calls per
# packet, the start-up taken out by a dry run of each.
#   bench/usb/run_in_guest.sh BUILD
set -euo pipefail
build=$(cd "${1:?usage: run_in_guest.sh BUILD}" && pwd)
work=$(mktemp -d)
state=$work/unit
image=$work/image.bin
head -c 208660 /dev/urandom > "$image"
packets=3732

export ZEMRO_SIM_TIMELINE=boot@0 ZEMRO_SIM_RESTART_MS=200
"$build/bin/zemro-sim" "$state" gadget > "$work/gadget.log" 2>&1 &
gadget=$!
trap 'kill -INT $gadget; wait $gadget || true; rm -rf "$work"' EXIT

# Waits until the unit's hidraw node with these ids is there and udev has seen it.
wait_for() {
    local id=$1 tries=300
    until grep -qs "HID_ID=0003:$id" /sys/class/hidraw/*/device/uevent; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || { echo "the unit never showed up as $id" >&2; cat "$work/gadget.log" >&2; exit 1; }
        sleep 0.1
    done
    udevadm settle --timeout=10
}

# After a write the unit restarts into its firmware; a person would put it back into upgrade mode.
back_to_upgrade_mode() {
    wait_for 000004D8:000000CD
    "$build/bin/zemro-sim" "$state" upgrade-mode > /dev/null
    wait_for 00000416:00003F00
}

seconds_of() {
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

# System calls of one run, all threads.
calls_of() {
    strace -f -c -o "$work/strace.txt" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

wait_for 00000416:00003F00
echo "write of 208660 bytes, $packets packets, over the USB gadget; five pairs, taken in turns"
for library in libhidapi-hidraw.so.0 libhidapi-libusb.so.0; do
    isp=(env ZEMRO_HIDAPI="$library" "$build/bin/zemro-isp" --firmware "$image")
    floor=("$build/bench/bin/bench_usb_floor" "$library" "$image")
    ratios=() isp_times=() floor_times=()
    for pair in 1 2 3 4 5; do
        if [ $((pair % 2)) -eq 1 ]; then
            a=$(seconds_of "${isp[@]}" --write); back_to_upgrade_mode
            b=$(seconds_of "${floor[@]}"); back_to_upgrade_mode
        else
            b=$(seconds_of "${floor[@]}"); back_to_upgrade_mode
            a=$(seconds_of "${isp[@]}" --write); back_to_upgrade_mode
        fi
        isp_times+=("$a") floor_times+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')")
    done
    echo "through $library:"
    echo "  zemro-isp   ${isp_times[*]} s"
    echo "  floor       ${floor_times[*]} s"
    echo "  ratios      ${ratios[*]}; median $(median "${ratios[@]}") (goal: at most 1.05)"

    isp_write=$(calls_of "${isp[@]}" --write); back_to_upgrade_mode
    isp_dry=$(calls_of "${isp[@]}")
    floor_write=$(calls_of "${floor[@]}"); back_to_upgrade_mode
    floor_dry=$(calls_of "${floor[@]}" --dry-run)
    awk -v iw="$isp_write" -v id="$isp_dry" -v fw="$floor_write" -v fd="$floor_dry" -v n="$packets" \
        'BEGIN { printf "  system calls per packet: zemro-isp %.2f, floor %.2f\n", (iw - id) / (n - 4), (fw - fd) / (n - 4) }'
done

#!/usr/bin/env bash
# Runs one command inside a QEMU guest that boots Debian's own kernel, where the simulated unit
# can be a real USB device (dummy_hcd and a USB gadget) to the kernel's drivers and to both hidapi
# libraries. Used by `make usb-test` and `make usb-bench`; by hand:
#
#   scripts/usb-guest.sh BUILD -- COMMAND [ARGS...]
#
# The command runs as root in the guest, in the folder this script was started from, with the
# source tree, BUILD and the host's /usr and /etc shared read-only; its output is the guest's
# console. The exit status is the command's. The kernel comes from its Debian package, downloaded
# (not installed) once into BUILD/usb-guest/kernel. The guest's console is kept in
# BUILD/usb-guest/console.log.
#
# USB_GUEST_ACCEL=kvm or tcg skips the trial of KVM; USB_GUEST_TIMEOUT (seconds, default 900)
# bounds the whole run.
set -euo pipefail

usage() {
    echo "usage: $0 BUILD -- COMMAND [ARGS...]" >&2
    exit 2
}
[ $# -ge 3 ] && [ "$2" = "--" ] || usage
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
shift 2

cache=$build/usb-guest
run=$cache/run
console=$cache/console.log
mkdir -p "$cache/kernel"
rm -rf "$run" "$console"
mkdir -p "$run"

say() { echo "usb-guest: $*"; }
die() {
    echo "usb-guest: $*" >&2
    exit 1
}

command -v qemu-system-x86_64 > /dev/null ||
    die "QEMU is not installed (qemu-system-x86); scripts/install-deps.sh installs it."

# --- Debian's kernel, whichever version linux-image-amd64 stands for today.
package_of_kernel() {
    apt-cache depends linux-image-amd64 2>/dev/null |
        awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }'
}
package=$(package_of_kernel)
if [ -z "$package" ]; then
    if [ "$(id -u)" -eq 0 ]; then apt-get update -qq; else sudo apt-get update -qq; fi
    package=$(package_of_kernel)
fi
[ -n "$package" ] || die "apt-cache knows no package behind linux-image-amd64, so there is no kernel to boot."
kernel=$cache/kernel/$package

# Only the kernel and the modules the guest loads are kept, not the whole package.
MODULES="virtio_pci 9pnet_virtio 9p dummy_hcd libcomposite usb_f_hid usbhid hid-generic"
if [ ! -f "$kernel/vmlinuz" ]; then
    say "fetching $package"
    work=$(mktemp -d "$cache/fetch.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && apt-get download "$package" > /dev/null 2> "$work/download.log") ||
        die "could not download $package: $(cat "$work/download.log")"
    dpkg-deb -x "$work"/*.deb "$work/root"
    version=$(ls "$work/root/lib/modules")
    tree=$work/root/lib/modules/$version
    busybox depmod -b "$work/root" "$version"
    mkdir -p "$work/kernel/modules"
    # Each module after those it needs.
    : > "$work/kernel/modules/order"
    add() {
        local line
        line=$(grep -E "(^|/)$1\.ko:" "$tree/modules.dep") || die "$package has no module $1"
        local dep
        for dep in ${line#*:}; do add "$(basename "$dep" .ko)"; done
        local file=${line%%:*}
        if ! grep -q "^$(basename "$file") " "$work/kernel/modules/order"; then
            cp "$tree/$file" "$work/kernel/modules/"
            echo "$(basename "$file") " >> "$work/kernel/modules/order"
        fi
    }
    for module in $MODULES; do add "$module"; done
    cp "$work/root/boot/vmlinuz-$version" "$work/kernel/vmlinuz"
    rm -rf "$kernel"
    mv "$work/kernel" "$kernel"
    rm -rf "$work"
    trap - EXIT
fi

# --- What the guest mounts over 9p: "<tag> <folder> <ro|rw>". The build is shared apart when it
# lies outside the source tree.
shares=("usr /usr ro" "etc /etc ro" "src $src ro")
case $build/ in "$src"/*) ;; *) shares+=("build $build ro") ;; esac
shares+=("run $run rw")

# --- The first file system: busybox, the modules, the shares and the first program.
busybox=$(command -v busybox) || die "busybox is not installed (busybox-static)."
file -L "$busybox" | grep -q 'statically linked' || die "$busybox is not statically linked; install busybox-static."
initramfs=$cache/initramfs.gz
root=$(mktemp -d "$cache/initramfs.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{modules,proc,sys,dev,usr,etc,tmp,run,var,root}
cp "$busybox" "$root/busybox"
install -m 755 "$src/tests/usb/guest_init.sh" "$root/init"
cp "$kernel/modules/"*.ko "$root/modules/"
# Three host controllers: a bench of three units, each on its own bus.
sed 's/^dummy_hcd.ko $/dummy_hcd.ko num=3/' "$kernel/modules/order" > "$root/modules/order"
# The host's merged /usr, as on the host.
for link in bin sbin lib lib64; do ln -s "usr/$link" "$root/$link"; done
printf '%s\n' "${shares[@]}" > "$root/shares"
(cd "$root" && find . | busybox cpio -o -H newc 2> /dev/null | gzip -1 > "$initramfs")
rm -rf "$root"
trap - EXIT

# --- The command, run in the folder it was given from.
pwd > "$run/folder"
printf '%q ' "$@" > "$run/command"
echo >> "$run/command"

# --- QEMU: KVM when it runs the kernel, else software emulation.
cpus=$(nproc)
[ "$cpus" -gt 4 ] && cpus=4
boot() {
    local accel=$1 append="console=ttyS0 quiet panic=-1 rdinit=/init"
    # Under emulation the guest's clock reads are slow and swing without these.
    [ "$accel" = tcg ] && append="$append tsc=reliable idle=poll"
    local share=() entry tag folder mode
    for entry in "${shares[@]}"; do
        read -r tag folder mode <<< "$entry"
        share+=(-virtfs "local,path=$folder,mount_tag=$tag,security_model=none")
        [ "$mode" = ro ] && share[-1]+=",readonly=on"
    done
    : > "$console"
    qemu-system-x86_64 -accel "$accel" $([ "$accel" = kvm ] && echo -cpu host) -m 1024 -smp "$cpus" \
        -nodefaults -no-reboot -display none -nic none -serial "file:$console" \
        -kernel "$kernel/vmlinuz" -initrd "$initramfs" -append "$append" "${share[@]}" \
        2> "$cache/qemu.log" &
    qemu=$!
}

# Waits up to $2 seconds for the console to show $1; false when QEMU ended or the time ran out.
wait_for() {
    local deadline=$((SECONDS + $2))
    while [ $SECONDS -lt "$deadline" ]; do
        grep -q "$1" "$console" 2> /dev/null && return 0
        kill -0 "$qemu" 2> /dev/null || return 1
        sleep 0.2
    done
    return 1
}

started=$SECONDS
accel=${USB_GUEST_ACCEL:-}
if [ -z "$accel" ]; then
    accel=tcg
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
        boot kvm
        # With KVM the kernel reaches its first program within a second or two.
        if wait_for "zemro-guest: up" 5; then
            accel=kvm
        else
            kill "$qemu" 2> /dev/null || true
            wait "$qemu" 2> /dev/null || true
            say "KVM did not run the kernel; emulating the machine instead."
        fi
    fi
    [ "$accel" = kvm ] || boot tcg
else
    boot "$accel"
fi
if ! wait_for "zemro-guest: up" 60; then
    kill "$qemu" 2> /dev/null || true
    wait "$qemu" 2> /dev/null || true
    echo "usb-guest: the guest did not start ($accel). QEMU said:" >&2
    cat "$cache/qemu.log" >&2
    echo "usb-guest: its console ($console):" >&2
    cat "$console" >&2
    exit 1
fi

# The console as it comes, until QEMU ends or the run's time is up.
tail -n +1 -f --pid="$qemu" "$console" &
tailer=$!
limit=${USB_GUEST_TIMEOUT:-900}
while kill -0 "$qemu" 2> /dev/null; do
    if [ $((SECONDS - started)) -ge "$limit" ]; then
        kill "$qemu" 2> /dev/null || true
        wait "$tailer" 2> /dev/null || true
        die "the guest was still running after $limit s and was stopped; its console is in $console."
    fi
    sleep 0.5
done
wait "$qemu" 2> /dev/null || true
wait "$tailer" 2> /dev/null || true
if [ ! -f "$run/status" ]; then
    echo "usb-guest: the guest ended without finishing the command; its console is in $console." >&2
    cat "$cache/qemu.log" >&2
    exit 1
fi
status=$(cat "$run/status")
say "the command ended with status $status after $((SECONDS - started)) s in the guest ($accel, $cpus CPUs)."
exit "$status"

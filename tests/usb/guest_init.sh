#!/busybox sh
# The first program of the QEMU guest that scripts/usb-guest.sh boots (its /init). The guest runs
# Debian's own kernel, whose dummy_hcd gives it USB host controllers wired to USB device
# controllers in the same kernel: a USB gadget made there is a real USB device to the kernel's
# own usbhid, hidraw and usbfs, and so to both hidapi libraries. The host's /usr and /etc, the
# source tree and the build come over 9p, read-only; only the run's folder is writable.
#
# The initramfs holds busybox, the kernel modules in load order (/modules/order) and /shares, one
# "<tag> <folder> <ro|rw>" per line. The command to run is the run folder's "command"; its exit
# status goes to the run folder's "status", and the guest powers off.

/busybox mkdir -p /bb
/busybox --install -s /bb
export PATH=/bb

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
# The host waits for this line to know that the guest runs (and KVM works).
echo "zemro-guest: up"

while read -r module params; do
    insmod "/modules/$module" $params || echo "zemro-guest: could not load $module"
done < /modules/order

for folder in /tmp /run /var /root; do mount -t tmpfs tmpfs "$folder"; done

run=
while read -r tag folder mode; do
    mkdir -p "$folder"
    # What the guest only reads does not change while it runs, so the guest may cache it, which
    # saves a trip to the host for every look at a file.
    cache=none
    [ "$mode" = ro ] && cache=loose
    if ! mount -t 9p -o "trans=virtio,version=9p2000.L,msize=262144,cache=$cache,$mode" "$tag" "$folder"; then
        echo "zemro-guest: could not mount the host's $folder"
        /bb/poweroff -f
    fi
    [ "$tag" = run ] && run=$folder
done < /shares

mkdir -p /run/lock /run/udev /dev/pts /dev/shm /tmp/home /tmp/xdg /var/tmp
chmod 1777 /tmp /run/lock /var/tmp
chmod 700 /tmp/xdg
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t configfs configfs /sys/kernel/config
ip link set lo up

export PATH=/usr/local/bin:/usr/bin:/usr/sbin:/bb HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/xdg \
    TMPDIR=/tmp LANG=C.UTF-8 TERM=dumb
# udev tells libusb about devices that arrive later (hidapi's libusb build waits for them that
# way), and its rules are what the package's rule is tested against.
/usr/lib/systemd/systemd-udevd --daemon > "$run/udevd.log" 2>&1

echo "zemro-guest: ready"
cd "$(cat "$run/folder")"
/usr/bin/bash "$run/command" 2>&1
echo $? > "$run/status"
/bb/sync
/bb/poweroff -f

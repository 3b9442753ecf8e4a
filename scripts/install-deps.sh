#!/bin/sh
# Installs the Debian 12 packages that building, running and testing need, and only those that
# are missing. Safe to run again: with everything present it does nothing. mold, on the first
# line, links the Linux builds in a fraction of the default linker's time. The last line is for
# the package and its test: dpkg-shlibdeps, the validators of the menu entry and the metainfo,
# man to render the man pages, udev's pkg-config file, which names the folder of udev rules, and
# systemd-tmpfiles, which the test runs on the package's line for the bootloader lock file.
# The very last is the Windows cross build and its tests: MinGW-w64 with the POSIX thread model,
# GoogleTest's sources to build for it, Wine to run the result, Xvfb as the display for the
# Windows window's tests and pictures, and NSIS for the Windows installer. The one after it is
# for `make usb-test`: QEMU to boot Debian's own kernel, whose dummy_hcd and USB gadget modules
# give the simulated unit a real USB stack, busybox for the guest's small first file system, the
# libusb build of hidapi that the tests run beside the hidraw one, and strace for the benchmark's
# count of system calls.
set -eu

PACKAGES="
cmake ninja-build g++ make pkg-config mold
fonts-dejavu-core
libhidapi-dev libhidapi-hidraw0
qt6-base-dev
libcurl4-openssl-dev libssl-dev openssl ca-certificates
python3
nlohmann-json3-dev
libcli11-dev
libgtest-dev libgmock-dev libbenchmark-dev
clang-14 libclang-rt-14-dev llvm-14 clang-format-14
dpkg-dev file lintian desktop-file-utils appstream man-db udev systemd
g++-mingw-w64-x86-64-posix googletest wine wine64 xvfb nsis
qemu-system-x86 busybox-static libhidapi-libusb0 strace
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing

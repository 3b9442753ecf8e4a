#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from this build's programs (cpack installs them, it does not build
# again), unpacks it into a temporary root and checks it from there: the file list, the menu
# entry, the metainfo, the man pages, the programs themselves, that no path of the build or
# source folder is left in them, and lintian (an error fails the test; its output is shown).
#   package_test.sh BUILD_DIR SOURCE_DIR VERSION UDEV_RULES_DIR
set -eu
build=$1
src=$2
version=$3
rules_dir=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/zemro-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/out/zemro-fwupdate_"$version"_*.deb)
root=$work/root
dpkg-deb -x "$deb" "$root"
# lintian takes longest of all checks and reads only the package: it runs beside the others.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 &
lintian_pid=$!

# What the package holds and what it needs.
for file in usr/bin/zemro-fwupdate usr/bin/zemro-isp \
        usr/share/applications/zemro-fwupdate.desktop \
        usr/share/zemro-fwupdate/icon.ico \
        usr/share/metainfo/zemro-fwupdate.metainfo.xml \
        usr/share/man/man1/zemro-fwupdate.1.gz usr/share/man/man1/zemro-isp.1.gz \
        usr/share/doc/zemro-fwupdate/copyright usr/share/doc/zemro-fwupdate/changelog.gz \
        "${rules_dir#/}/70-zemro.rules" usr/lib/tmpfiles.d/zemro-fwupdate.conf; do
    [ -f "$root/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
    icon=usr/share/icons/hicolor/${size}x${size}/apps/zemro-fwupdate.png
    [ -f "$root/$icon" ] || { fail "$icon is missing"; continue; }
    file -b "$root/$icon" | grep -q "PNG image data, $size x $size" || fail "$icon is not $size px"
done
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
    *"libhidapi-hidraw0 | libhidapi-libusb0"*) ;;
    *) fail "Depends lacks the HID library: $depends" ;;
esac
case "$depends" in
    *libqt6widgets6*) ;;
    *) fail "Depends lacks what dpkg-shlibdeps finds: $depends" ;;
esac

# The udev rule: each identity of the unit through each backend, for the person at the desk.
rules=$root/${rules_dir#/}/70-zemro.rules
for id in 'ATTRS{idVendor}=="04d8", ATTRS{idProduct}=="00cd"' \
          'ATTRS{idVendor}=="0416", ATTRS{idProduct}=="3f00"' \
          'ATTR{idVendor}=="04d8", ATTR{idProduct}=="00cd"' \
          'ATTR{idVendor}=="0416", ATTR{idProduct}=="3f00"'; do
    grep -F "$id" "$rules" | grep -q 'TAG+="uaccess"' || fail "no uaccess rule for $id"
done
[ "$(grep -c '^SUBSYSTEM=="hidraw"' "$rules")" -eq 2 ] || fail "not two hidraw rules"
[ "$(grep -c '^SUBSYSTEM=="usb"' "$rules")" -eq 2 ] || fail "not two usb rules"

# The bootloader lock file, as the system makes it at every start and the postinst at once: root's,
# a plain file readable by all (the programs lock it through a read-only descriptor). Only root
# may make a file of root's, so for another user the line is read instead.
tmpfiles=$root/usr/lib/tmpfiles.d/zemro-fwupdate.conf
if [ "$(id -u)" = 0 ]; then
    systemd-tmpfiles --root="$work/boot" --create "$tmpfiles" || fail "systemd-tmpfiles ended with $?"
    lock=$work/boot/run/lock/zemro-bootloader.lock
    [ -f "$lock" ] && [ ! -L "$lock" ] || fail "systemd-tmpfiles made no lock file"
    [ "$(stat -c '%u %g %a %s' "$lock")" = "0 0 644 0" ] ||
        fail "the lock file is $(stat -c '%u:%g %a, %s bytes' "$lock")"
else
    grep -qx 'f /run/lock/zemro-bootloader.lock 0644 root root -' "$tmpfiles" ||
        fail "no line for the lock file in $tmpfiles"
fi
postinst=$work/control/postinst
dpkg-deb -e "$deb" "$work/control"
[ -x "$postinst" ] && grep -q 'systemd-tmpfiles .*--create zemro-fwupdate.conf' "$postinst" ||
    fail "the postinst does not make the lock file"

# The menu entry and the metainfo pass their validators.
desktop-file-validate "$root/usr/share/applications/zemro-fwupdate.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net --strict "$root/usr/share/metainfo/zemro-fwupdate.metainfo.xml" ||
    fail "appstreamcli validate"

# The programs as installed.
out=$("$root/usr/bin/zemro-fwupdate" --selftest) || fail "--selftest ended with $?"
[ "$out" = "23 checks, 0 failed" ] || fail "--selftest printed: $out"
out=$("$root/usr/bin/zemro-fwupdate" --version) || fail "zemro-fwupdate --version ended with $?"
printf '%s\n' "$out" | sed -n 1p | grep -qx "zemro-fwupdate $version" ||
    fail "zemro-fwupdate --version printed: $out"
printf '%s\n' "$out" | grep -qx 'Qt 6\.[0-9.]*' || fail "no Qt version in: $out"
printf '%s\n' "$out" | grep -q '^libcurl [0-9.]*' || fail "no libcurl version in: $out"
out=$("$root/usr/bin/zemro-isp" --version) || fail "zemro-isp --version ended with $?"
[ "$out" = "zemro-isp $version" ] || fail "zemro-isp --version printed: $out"

# Nothing of the machine that built them.
for program in zemro-fwupdate zemro-isp; do
    for dir in "$build" "$src"; do
        if strings -a "$root/usr/bin/$program" | grep -F -q "$dir"; then
            fail "$program holds the path $dir:"
            strings -a "$root/usr/bin/$program" | grep -F "$dir" | head -5
        fi
    done
done

# Both man pages render without a complaint.
for page in zemro-fwupdate zemro-isp; do
    man_out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l \
        "$root/usr/share/man/man1/$page.1.gz" 2>"$work/man.err") || fail "man -l $page ended with $?"
    [ -s "$work/man.err" ] && { fail "man -l $page warned:"; cat "$work/man.err"; }
    printf '%s\n' "$man_out" | grep -q "^ *$page - " || fail "man -l $page shows no NAME line"
done

# lintian: errors fail the test; every tag it reports is shown.
wait "$lintian_pid" || true
echo "lintian:"
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package $(basename "$deb") checked"

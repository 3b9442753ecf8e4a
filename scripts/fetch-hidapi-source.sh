#!/bin/sh
# Downloads Debian's hidapi source package into $1 (unpacked as $1/hidapi-<version>), for the
# Windows build's hidapi.dll. Nothing of the machine's own apt setup is changed: apt gets a private
# sources file, made from the machine's Debian entries with deb-src as their type, and private
# lists and cache folders under $1. apt checks the signatures of the indexes and the hashes of the
# files as always. Does nothing when the source is already there.
set -eu
# The apt configuration whose Debian entries are used (another one only to try this script).
etc=${ZEMRO_APT_ETC:-/etc/apt}

dest=${1:?usage: fetch-hidapi-source.sh <folder>}
# The version of the Linux library (libhidapi-dev), so that both platforms run the same code.
version=${ZEMRO_HIDAPI_VERSION:-0.13.1}
revision=${ZEMRO_HIDAPI_REVISION:-1}

[ -f "$dest/hidapi-$version/windows/hid.c" ] && exit 0

mkdir -p "$dest/apt/lists/partial" "$dest/apt/cache"
dest=$(cd "$dest" && pwd)
unpacked="$dest/hidapi-$version"
sources="$dest/apt/sources.list"

# Debian's own entries only (a mirror of debian or debian-security): another vendor's repository
# may be out of reach, and it has no hidapi. One-line entries ("deb URI suite components") and
# deb822 stanzas ("Types: deb" ...) both become deb-src entries of the one-line kind.
debian_uri='(debian\.org|/debian(-security)?/?$)'
{
    for f in "$etc/sources.list" "$etc"/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v uri="$debian_uri" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                if ($i ~ uri) { sub(/^deb/, "deb-src"); print }
            }' "$f"
    done
    for f in "$etc"/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v uri="$debian_uri" '
            function flush(   u, s, n, m, us, ss, opt) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    n = split(uris, us, " "); m = split(suites, ss, " ")
                    for (u = 1; u <= n; u++) {
                        if (us[u] !~ uri) continue
                        for (s = 1; s <= m; s++) {
                            opt = signed == "" ? "" : "[signed-by=" signed "] "
                            print "deb-src " opt us[u] " " ss[s] " " comps
                        }
                    }
                }
                types = uris = suites = comps = signed = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            {
                key = tolower($1); sub(/^[^:]*:[ \t]*/, "")
                if (key == "types:") types = $0
                else if (key == "uris:") uris = $0
                else if (key == "suites:") suites = $0
                else if (key == "components:") comps = $0
                else if (key == "signed-by:") signed = $0
                else if (key == "enabled:") enabled = tolower($0)
            }
            END { flush() }' "$f"
    done
} >"$sources"
if [ ! -s "$sources" ]; then
    echo "fetch-hidapi-source.sh: no Debian entry in $etc/sources.list{,.d}" >&2
    exit 1
fi

set -- -o Dir::Etc::SourceList="$sources" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$dest/apt/lists" -o Dir::Cache="$dest/apt/cache" -qq
apt-get "$@" update
cd "$dest"
apt-get "$@" source --only-source "hidapi=$version-$revision"
[ -f "$unpacked/windows/hid.c" ]

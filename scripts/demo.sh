#!/usr/bin/env bash
# Try the whole update without a unit: a local HTTPS update server publishing firmware 1.1.17, the
# simulated unit running 1.1.16, and an installed copy of the updater that finds the server through
# the companion application's WebPages2/js/update-config.js beside it.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build}" && pwd)
python=$(command -v /usr/bin/python3 || command -v python3)

# Outside the build tree, so the installed copy behaves as an installed program does.
demo=$(mktemp -d "${TMPDIR:-/tmp}/zemro-demo.XXXXXX")
mkdir -p "$demo/www" "$demo/unit"

# A test CA and a certificate for 127.0.0.1: the updater trusts only this CA during the demo.
sh "$here/tests/support/make_certs.sh" "$demo/certs"

"$python" "$here/tests/support/https_server.py" --cert "$demo/certs/server.pem" \
    --key "$demo/certs/server.key" --root "$demo/www" --lifetime 7200 > "$demo/server.out" &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$demo"' EXIT
for _ in $(seq 100); do
    port=$(sed -n 's/^port //p' "$demo/server.out")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "The update server did not start." >&2; exit 1; }

# Firmware 1.1.17: an image of the real size that carries its version for the simulated unit.
"$python" - "$demo/www" "https://127.0.0.1:$port" <<'PY'
import hashlib, json, sys
www, base = sys.argv[1], sys.argv[2]
image = bytearray((i * 7 + 3) % 251 for i in range(208660))
marker = b"ZEMROFW:1.1.17\0"
image[1000:1000 + len(marker)] = marker
open(f"{www}/zemro-1.1.17.bin", "wb").write(image)
manifest = {"firmware": {
    "version": "1.1.17", "file": "zemro-1.1.17.bin", "size": len(image),
    "url": f"{base}/zemro-1.1.17.bin", "sha256": hashlib.sha256(image).hexdigest(),
    "checksum": "%04x" % (sum(image) % 65536)}}
open(f"{www}/latest.json", "w").write(json.dumps(manifest, indent=2))
PY

# An installed copy, with the companion application's configuration beside it.
cmake --install "$build" --prefix "$demo/install" > /dev/null
mkdir -p "$demo/install/bin/WebPages2/js"
echo "window.ZEMRO_UPDATE_URL = \"https://127.0.0.1:$port/latest.json\";" \
    > "$demo/install/bin/WebPages2/js/update-config.js"

cat <<TXT
The demo: firmware 1.1.17 is published at https://127.0.0.1:$port/latest.json and the simulated
ZEMRO runs 1.1.16. Press "Update firmware". When the window asks you to put the unit into upgrade
mode, do it from another terminal with:

    $build/bin/zemro-sim $demo/unit upgrade-mode

The write then starts on its own, the unit restarts and reports 1.1.17.
TXT

unset CURL_CA_BUNDLE
SSL_CERT_FILE=$demo/certs/ca.pem \
LD_LIBRARY_PATH=$build/simunit \
ZEMRO_SIM_STATE=$demo/unit \
ZEMRO_SIM_APP_VERSION=1.1.16 \
ZEMRO_SIM_TURNAROUND_MS=${ZEMRO_SIM_TURNAROUND_MS:-2} \
    "$demo/install/bin/zemro-fwupdate" "${@:2}"

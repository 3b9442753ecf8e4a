#!/bin/sh
# Makes the certificates the test HTTPS server uses, in the folder given:
#   ca.pem                      the test CA that tests trust (SSL_CERT_FILE)
#   server.pem, server.key      for 127.0.0.1 and localhost, signed by the test CA
#   wronghost.pem, wronghost.key  signed by the test CA for another host name only
#   untrusted.pem, untrusted.key  for 127.0.0.1 and localhost, signed by a CA nobody trusts
set -eu
out=$1
mkdir -p "$out"
cd "$out"

ca() {  # name subject
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$2" \
        -keyout "$1.key" -out "$1.pem" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        2>/dev/null
}

leaf() {  # name ca subject-alt-names
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=zemro test server" \
        -keyout "$1.key" -out "$1.csr" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 2 \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
    rm -f "$1.csr" "$1.ext"
}

ca ca "ZEMRO test CA"
ca stranger "Stranger CA"
leaf server ca "IP:127.0.0.1,DNS:localhost"
leaf wronghost ca "DNS:wrong.example"
leaf untrusted stranger "IP:127.0.0.1,DNS:localhost"

#!/usr/bin/env bash
# Signs a Windows program with Authenticode: "sign.sh IN OUT". The certificate and its key come
# from the environment (or from release.sh's options, which set it):
#   LAUNCH_SIGN_CERT       the code-signing certificate, with its chain, PEM or DER
#   LAUNCH_SIGN_KEY        its private key, PEM or DER
#   LAUNCH_SIGN_PASS_FILE  a file holding the key's password, if the key has one
#   LAUNCH_SIGN_TIMESTAMP  an RFC 3161 time-stamp server's URL, if the signature is to be
#                          time-stamped (then it stays valid after the certificate expires)
# The password is read from its file by osslsigncode itself, never put on a command line.
set -euo pipefail
in=$1
out=$2
: "${LAUNCH_SIGN_CERT:?no certificate: set LAUNCH_SIGN_CERT}"
: "${LAUNCH_SIGN_KEY:?no key: set LAUNCH_SIGN_KEY}"

options=(-certs "$LAUNCH_SIGN_CERT" -key "$LAUNCH_SIGN_KEY" -h sha256 -n launch)
[ -z "${LAUNCH_SIGN_PASS_FILE:-}" ] || options+=(-readpass "$LAUNCH_SIGN_PASS_FILE")
[ -z "${LAUNCH_SIGN_TIMESTAMP:-}" ] || options+=(-ts "$LAUNCH_SIGN_TIMESTAMP")
rm -f "$out"
osslsigncode sign "${options[@]}" -in "$in" -out "$out" >/dev/null

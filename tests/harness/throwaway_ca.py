"""A throw-away certificate authority and a code-signing certificate it issued, made by openssl
for one test run: what a packager's real certificate stands in for."""
import subprocess
from pathlib import Path


def make_signing_certificate(folder):
    """Returns (ca certificate, signer certificate, signer key) as paths in folder."""
    folder = Path(folder)
    ca_key, ca_cert = folder / "ca.key", folder / "ca.pem"
    key, request, cert = folder / "signer.key", folder / "signer.csr", folder / "signer.pem"
    extensions = folder / "signer.ext"
    extensions.write_text("basicConstraints=CA:FALSE\n"
                          "keyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=codeSigning\n")
    quiet = dict(check=True, timeout=60, capture_output=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=launch throw-away test CA", "-keyout", ca_key, "-out", ca_cert,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign"], **quiet)
    subprocess.run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=launch throw-away test signer", "-keyout", key, "-out", request], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca_cert, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", cert],
                   **quiet)
    return ca_cert, cert, key

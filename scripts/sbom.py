#!/usr/bin/env python3
"""Writes the bill of materials of launch.exe, in CycloneDX 1.5 JSON:

  sbom.py COMPONENTS.json LAUNCH_EXE VERSION TIME COMMIT OUT

The launcher itself (name, version, licence, the SHA-256 of the shipped file, the source commit)
and the libraries linked into it, from the components the build derived from the linker's map
(cmake/components.py), with their Debian packages, versions and licences. Everything in it
follows from its inputs: the same release gives the same bytes.
"""
import hashlib
import json
import sys
import time
import uuid
from pathlib import Path
from urllib.parse import quote

SPEC_VERSION = "1.5"


def distro():
    """The Debian release the packages are of, as a package URL names it (debian-12)."""
    fields = dict(line.split("=", 1) for line in
                  Path("/etc/os-release").read_text().splitlines() if "=" in line)
    return "%s-%s" % (fields.get("ID", "debian"), fields.get("VERSION_ID", "").strip('"'))


def package_url(package, version):
    """The package URL of a Debian package, its name and version percent-encoded (g++ is
    g%2B%2B)."""
    return "pkg:deb/debian/%s@%s" % (quote(package, safe=""), quote(version, safe=""))


def library(component):
    package, version = component["package"], component["version"]
    licences = sorted({part["licence"] for part in component["parts"]})
    return {
        "type": "library",
        "bom-ref": package_url(package, version),
        "name": package,
        "version": version,
        "description": component["name"],
        "licenses": [{"expression": " AND ".join(
            "(%s)" % licence if " " in licence and len(licences) > 1 else licence
            for licence in licences)}],
        "purl": "%s?arch=%s&distro=%s" % (package_url(package, version),
                                           component["architecture"], distro()),
    }


def bill(components, exe_bytes, version, seconds, commit):
    digest = hashlib.sha256(exe_bytes).hexdigest()
    libraries = [library(component) for component in components if not component.get("own")]
    launcher = {
        "type": "application",
        "bom-ref": "launch",
        "name": "launch",
        "version": version,
        "description": "silent-install launcher for Windows (launch.exe, 32-bit)",
        "licenses": [{"license": {"id": "MIT"}}],
        "hashes": [{"alg": "SHA-256", "content": digest}],
        "properties": [{"name": "launch:source-commit", "value": commit}],
    }
    return {
        "bomFormat": "CycloneDX",
        "specVersion": SPEC_VERSION,
        "serialNumber": "urn:uuid:%s" % uuid.uuid5(uuid.NAMESPACE_URL,
                                                    "launch/%s/%s" % (version, digest)),
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds)),
            "component": launcher,
        },
        "components": libraries,
        "dependencies": [{"ref": "launch", "dependsOn": [lib["bom-ref"] for lib in libraries]}] +
                        [{"ref": lib["bom-ref"]} for lib in libraries],
    }


def main():
    components_json, exe, version, seconds, commit, out = sys.argv[1:7]
    components = json.loads(Path(components_json).read_text())["components"]
    document = bill(components, Path(exe).read_bytes(), version, int(seconds), commit)
    Path(out).write_text(json.dumps(document, indent=2) + "\n")


if __name__ == "__main__":
    main()

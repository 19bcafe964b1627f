#!/usr/bin/env python3
"""Writes the bill of materials of a release, in CycloneDX 1.5 JSON:

  sbom.py VERSION TIME COMMIT DISTRIBUTION OUT LAUNCH_EXE COMPONENTS.json [EXE COMPONENTS.json...]

DISTRIBUTION is the Debian release whose packages the build linked, as a package URL names it
("debian-12"); it is recorded in the document's metadata and in each library's package URL.

The launcher itself (name, version, licence, the SHA-256 of the shipped file, the source commit)
is the document's subject; every further program of the release (launchcheck.exe) is an
application of its own with its SHA-256. The libraries linked into each, from the components the
build derived from its linker map (cmake/components.py), with their Debian packages, versions
and licences, are listed once, and each program's dependencies name its own. Everything in it
follows from its inputs: the same release gives the same bytes.
"""
import hashlib
import json
import re
import sys
import time
import uuid
from pathlib import Path
from urllib.parse import quote

SPEC_VERSION = "1.5"
# A distribution as the distro qualifier of a Debian package URL names it.
DISTRIBUTION = re.compile(r"^debian-[0-9]+$")


def package_url(package, version):
    """The package URL of a Debian package, its name and version percent-encoded (g++ is
    g%2B%2B)."""
    return "pkg:deb/debian/%s@%s" % (quote(package, safe=""), quote(version, safe=""))


def library(component, distribution):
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
                                           component["architecture"], distribution),
    }


def application(name, exe_bytes, version):
    return {
        "type": "application",
        "bom-ref": name,
        "name": name,
        "version": version,
        "description": "self-test and trace of the launcher on the target machine "
                       "(launchcheck.exe, 32-bit)",
        "licenses": [{"license": {"id": "MIT"}}],
        "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(exe_bytes).hexdigest()}],
    }


def bill(programs, version, seconds, commit, distribution):
    """programs: (name, the program's bytes, its components), the launcher first."""
    (_, exe_bytes, components), others = programs[0], programs[1:]
    digest = hashlib.sha256(exe_bytes).hexdigest()
    libraries = {}
    uses = {}
    for name, _, linked in programs:
        refs = uses.setdefault(name, [])
        for component in linked:
            if not component.get("own"):
                entry = library(component, distribution)
                libraries.setdefault(entry["bom-ref"], entry)
                refs.append(entry["bom-ref"])
    applications = [application(name, data, version) for name, data, _ in others]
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
            "properties": [{"name": "launch:build-distribution", "value": distribution}],
        },
        "components": applications + list(libraries.values()),
        "dependencies": [{"ref": "launch", "dependsOn": uses[programs[0][0]]}] +
                        [{"ref": name, "dependsOn": uses[name]} for name, _, _ in others] +
                        [{"ref": ref} for ref in libraries],
    }


def main():
    if len(sys.argv) < 8 or len(sys.argv) % 2:
        sys.exit(__doc__)
    version, seconds, commit, distribution, out, pairs = *sys.argv[1:6], sys.argv[6:]
    if not DISTRIBUTION.match(distribution):
        sys.exit("sbom.py: the distribution %r is not a Debian release as a package URL names it "
                 "(debian-12); give the one whose packages the build linked" % distribution)
    programs = []
    try:
        for at in range(0, len(pairs), 2):
            exe = Path(pairs[at])
            programs.append((exe.stem, exe.read_bytes(),
                             json.loads(Path(pairs[at + 1]).read_text())["components"]))
    except OSError as error:
        sys.exit("sbom.py: %s cannot be read (%s): give each program with the components the "
                 "build wrote beside it (cmake/components.py)" % (error.filename, error.strerror))
    document = bill(programs, version, int(seconds), commit, distribution)
    Path(out).write_text(json.dumps(document, indent=2) + "\n")


if __name__ == "__main__":
    main()

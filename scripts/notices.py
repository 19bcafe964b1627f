#!/usr/bin/env python3
"""Writes the third-party notices of a release from the components the build derived from the
linker's map (cmake/components.py):

  notices.py COMPONENTS.json VERSION OUT

For each library linked into launch.exe: its name, the Debian package and version it came from,
its licence, what of it is linked, and the notice its licence asks to be reproduced, as the
package's copyright file gives it.
"""
import json
import sys
import textwrap
from pathlib import Path

WIDTH = 78


def paragraph(text, indent=""):
    return textwrap.fill(text, WIDTH, initial_indent=indent, subsequent_indent=indent)


def notices(components, version):
    libraries = [component for component in components if not component.get("own")]
    lines = [
        "Third-party notices for launch.exe %s" % version,
        "=" * len("Third-party notices for launch.exe %s" % version),
        "",
        paragraph("launch.exe is under the MIT licence (LICENSE.txt). It is linked statically "
                  "with the libraries below, each under its own terms. For each: the Debian "
                  "package it was built from, its licence (an SPDX identifier or expression), "
                  "what of it is linked into launch.exe, and the notice its licence asks for, as "
                  "the package's copyright file (/usr/share/doc/PACKAGE/copyright) gives it. "
                  "The bill of materials beside this file (launch.cdx.json) lists the same "
                  "libraries."),
        "",
        paragraph("The GCC runtime libraries are under the GNU General Public License, version 3 "
                  "or later, with the GCC Runtime Library Exception, version 3.1, which lets a "
                  "program compiled with GCC and combined with them be distributed under terms "
                  "of its own choice; their notice below includes the Exception."),
    ]
    for number, library in enumerate(libraries, 1):
        title = "%d. %s" % (number, library["name"])
        lines += ["", "", title, "-" * len(title), "",
                  "Package: %s %s (%s)" % (library["package"], library["version"],
                                           library["architecture"])]
        for part in library["parts"]:
            lines += ["", "Licence: %s" % part["licence"], "Linked into launch.exe:"]
            lines += ["  " + name for name in part["inputs"]]
            lines += ["", "Notice:", ""] + ["  " + line if line else "" for line in
                                          part["notice"].splitlines()]
    return "\n".join(lines) + "\n"


def main():
    components = json.loads(Path(sys.argv[1]).read_text())["components"]
    Path(sys.argv[3]).write_text(notices(components, sys.argv[2]))


if __name__ == "__main__":
    main()

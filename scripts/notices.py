#!/usr/bin/env python3
"""Writes the third-party notices of a release from the components the build derived from each
program's linker map (cmake/components.py):

  notices.py VERSION OUT PROGRAM COMPONENTS.json [PROGRAM COMPONENTS.json...]

For each library linked into the programs: its name, the Debian package and version it came
from, its licence, what of it is linked into which program, and the notice its licence asks to be
reproduced, as the package's copyright file gives it. A library both programs link is told once.
"""
import json
import sys
import textwrap
from pathlib import Path

WIDTH = 78


def paragraph(text, indent=""):
    return textwrap.fill(text, WIDTH, initial_indent=indent, subsequent_indent=indent)


def merged(programs):
    """The libraries of all programs, each once, its parts each once, with the inputs that each
    program links: [(library, [(part, [(program, inputs)])])]."""
    libraries = {}
    for program, components in programs:
        for component in components:
            if component.get("own"):
                continue
            key = (component["name"], component["package"], component["version"])
            library, parts = libraries.setdefault(key, (component, {}))
            for part in component["parts"]:
                _, linked = parts.setdefault((part["licence"], part["notice"]), (part, []))
                linked.append((program, part["inputs"]))
    return [(library, list(parts.values())) for library, parts in libraries.values()]


def notices(programs, version):
    names = " and ".join(program for program, _ in programs)
    title = "Third-party notices for %s %s" % (names, version)
    lines = [
        title,
        "=" * len(title),
        "",
        paragraph("%s are under the MIT licence (LICENSE.txt). They are linked statically with "
                  "the libraries below, each under its own terms. For each: the Debian package "
                  "it was built from, its licence (an SPDX identifier or expression), what of it "
                  "is linked into which program, and the notice its licence asks for, as the "
                  "package's copyright file (/usr/share/doc/PACKAGE/copyright) gives it. The "
                  "bill of materials beside this file (launch.cdx.json) lists the same "
                  "libraries." % names),
        "",
        paragraph("The GCC runtime libraries are under the GNU General Public License, version 3 "
                  "or later, with the GCC Runtime Library Exception, version 3.1, which lets a "
                  "program compiled with GCC and combined with them be distributed under terms "
                  "of its own choice; their notice below includes the Exception."),
    ]
    for number, (library, parts) in enumerate(merged(programs), 1):
        heading = "%d. %s" % (number, library["name"])
        lines += ["", "", heading, "-" * len(heading), "",
                  "Package: %s %s (%s)" % (library["package"], library["version"],
                                           library["architecture"])]
        for part, linked in parts:
            lines += ["", "Licence: %s" % part["licence"]]
            for program, inputs in linked:
                lines += ["Linked into %s:" % program] + ["  " + name for name in inputs]
            lines += ["", "Notice:", ""] + ["  " + line if line else "" for line in
                                          part["notice"].splitlines()]
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) < 5 or len(sys.argv) % 2 == 0:
        sys.exit(__doc__)
    version, out, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
    try:
        programs = [(pairs[at], json.loads(Path(pairs[at + 1]).read_text())["components"])
                    for at in range(0, len(pairs), 2)]
    except OSError as error:
        sys.exit("notices.py: %s cannot be read (%s): the build writes it beside each program "
                 "(cmake/components.py)" % (error.filename, error.strerror))
    Path(out).write_text(notices(programs, version))


if __name__ == "__main__":
    main()

"""What a linked program is made of, derived from the linker's map of the very build:

  components.py MAP OBJDUMP OUT.json [MAP...]

Further maps are of programs the first one carries inside it (launchcheck.exe carries its
stand-in installer): their inputs count as the first program's.

Every input the linker took (an object file, or a member of an archive) is assigned to a
component: this project's own code, or a library a Debian package installed. For a library, the
package and its version come from dpkg, and its licence and the notice the licence asks to be
reproduced come from the package's copyright file. For the mingw-w64 runtime, whose parts carry
different licences, each object's licence is looked up by its upstream source file, which the
object names in its debug information, in the machine-readable copyright file.

It fails, naming the input, when an input belongs to no component or when its licence is not one
that has been reviewed for the release (LICENCES): a new library, or a part of the runtime under
new terms, must be looked at before it ships. It stops with one line naming what is missing or
changed, and what to do, when it cannot read what it relies on: a tool (dpkg, ar, objdump), a
copyright file or the part of one it quotes, or a line of the map it cannot attribute.
"""
import fnmatch
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

OWN_ARCHIVES = {"liblaunch_core.a", "liblaunch_platform.a", "liblaunch_check.a",
                "liblaunch_check_platform.a"}
OWN_OBJECT = re.compile(r"\.(cpp\.obj|rc\.res)$")

# The licences of the mingw-w64 runtime's machine-readable copyright file that have been reviewed
# for the release, by their short name there, with their SPDX identifier.
LICENCES = {
    "public-domain": "LicenseRef-public-domain",
    "ZPL-2.1": "ZPL-2.1",
}
MINGW_PACKAGE = re.compile(r"^mingw-w64-(i686|x86-64)-dev$")
# Objects without debug information in a mingw-w64 import library are the import stubs that
# dlltool generates from the library's definition file.
IMPORT_STUB_SOURCE = "mingw-w64-crt/lib32/%s.def"

# GCC's runtime libraries: which inputs belong to which, and the parts of the packages' copyright
# file (not machine-readable) that state their licence: the copyright statement with the list of
# runtime libraries under the Runtime Library Exception, and the Exception itself.
GCC_LICENCE = "GPL-3.0-or-later WITH GCC-exception-3.1"
GCC_PACKAGE = re.compile(r"^g(cc|\+\+)-mingw-w64-(i686|x86-64)-(win32|posix)$")
GCC_LIBRARIES = [
    ("GNU C++ library (libstdc++)", {"libstdc++.a"}),
    ("GCC runtime library (libgcc)", {"libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o"}),
]
GCC_NOTICE = [
    (r"^GCC is Copyright \(C\)", r"^ - libvtv$"),
    (r"^GCC RUNTIME LIBRARY EXCEPTION$", r"^requirements of the license of GCC\.$"),
]


class Uncovered(Exception):
    """Linked inputs that no reviewed notice covers."""


class Unreadable(Exception):
    """What the script relies on and cannot find or read as it expects: one line that names it and
    says what to do."""


def tool_output(command, purpose, cwd=None):
    """What a tool printed; Unreadable when it is missing or fails."""
    try:
        return subprocess.run(command, capture_output=True, text=True, check=True,
                              cwd=cwd).stdout
    except FileNotFoundError:
        raise Unreadable("%s is not installed: %s; build on Debian 12, where scripts/setup.sh "
                         "installs what the build needs" % (command[0], purpose)) from None
    except subprocess.CalledProcessError as failed:
        said = (failed.stderr.strip().splitlines() or ["no message"])[0]
        raise Unreadable("%s failed (%s): %s" % (" ".join(command[:2]), said, purpose)) from None


# A member of an archive as ld lists it: "archive(member)", then the file that needed it and the
# symbol, on the same line when the name is short enough, else on the next, indented.
ARCHIVE_MEMBER = re.compile(r"^(\S[^(\n]*)\(([^)\n]+)\)(?:\s+\S.*)?$")


def linked_inputs(map_text):
    """(archive or None, object) of every input file the map shows the linker took; Unreadable
    for a line of the archive members that names none: an input it cannot attribute is never
    skipped."""
    inputs = []
    for line in map_text.splitlines():
        if line.startswith("LOAD "):
            path = line[len("LOAD "):]
            if not path.endswith(".a") and path != "dll stuff" and "linker stubs" not in path:
                inputs.append((None, os.path.normpath(path)))
    members = map_text.split("Archive member included to satisfy reference by file", 1)
    if len(members) == 2:
        section = re.split(r"^(?:Discarded input sections|Allocating common symbols|"
                           r"Memory Configuration)", members[1], maxsplit=1, flags=re.M)[0]
        for line in section.splitlines():
            # Blank lines, and the lines that name what needed the member above, name no input.
            if not line.strip() or line[0].isspace():
                continue
            match = ARCHIVE_MEMBER.match(line)
            if match is None:
                raise Unreadable("the linker's map lists an archive member in a form this script "
                                 "does not read: %r; teach linked_inputs that form" % line)
            inputs.append((os.path.normpath(match.group(1)), match.group(2)))
    # The same object is loaded once, whatever the map repeats.
    return list(dict.fromkeys(inputs))


_packages = {}


def look_up_packages(paths):
    """Learns the Debian package of every file not known yet, with one question to dpkg for them
    all (the release's and the tests' checks classify several programs or maps in one run)."""
    paths = [path for path in map(os.path.realpath, paths) if path not in _packages]
    if not paths:
        return
    for path in paths:
        _packages.setdefault(path, None)
    try:
        # dpkg -S fails for a path of no package, and still names the packages of the others.
        owners = subprocess.run(["dpkg", "-S", *paths], capture_output=True, text=True).stdout
    except FileNotFoundError:
        raise Unreadable("dpkg is not installed: the components and their notices are read from "
                         "Debian's package database; build on Debian 12") from None
    names = set()
    for line in owners.splitlines():
        package, _, path = line.partition(": ")
        if path in _packages:
            _packages[path] = package.split(",")[0].strip()
            names.add(_packages[path])
    if not names:
        return
    # dpkg names a package of several architectures with its own, as binary:Package does.
    listed = tool_output(["dpkg-query", "-W", "-f",
                          "${binary:Package} ${Package} ${Version} ${Architecture}\n",
                          *sorted(names)], "the packages' versions come from it")
    versions = {fields[0]: tuple(fields[1:]) for fields in map(str.split, listed.splitlines())}
    for path, package in _packages.items():
        if isinstance(package, str):
            _packages[path] = versions[package]


def package_of(path):
    """(package, version, architecture) of the Debian package that installed a file; None for a
    file of no package."""
    path = os.path.realpath(path)
    if path not in _packages:
        look_up_packages([path])
    return _packages[path]


_sources = {}


def source_files(objdump, archive, members):
    """{object: the upstream source file it was compiled from, as its debug information names
    it, or None when it has none} for objects of one archive (None: object files themselves);
    read once per run."""
    key = (objdump, archive and os.path.realpath(archive), tuple(members))
    if key not in _sources:
        _sources[key] = read_source_files(objdump, archive, members)
    return dict(_sources[key])


def read_source_files(objdump, archive, members):
    with tempfile.TemporaryDirectory() as scratch:
        paths = list(members)
        if archive is not None:
            tool_output(["ar", "x", os.path.realpath(archive), *members],
                        "the runtime's objects are read out of their archives", cwd=scratch)
            paths = [os.path.join(scratch, member) for member in members]
        info = tool_output([objdump, "--dwarf=info", *paths],
                           "each runtime object's source file is read from its debug information")
    found = dict.fromkeys(members)
    # Each object's part begins with its file name and runs to the next one's; its first compile
    # unit names the source.
    starts = sorted((info.find("\n%s:" % path), member) for member, path in zip(members, paths))
    ends = [start for start, _ in starts[1:]] + [len(info)]
    for (start, member), end in zip(starts, ends):
        for line in info[start:end].splitlines() if start >= 0 else []:
            if "DW_AT_name" in line:
                found[member] = line.rsplit(": ", 1)[1].strip().lstrip("./")
                break
    return found


def copyright_text(package):
    """The text of a package's copyright file."""
    path = Path("/usr/share/doc") / package / "copyright"
    try:
        return path.read_text("utf-8")
    except OSError as error:
        raise Unreadable("%s cannot be read (%s): the notices quote it; reinstall %s"
                         % (path, error.strerror, package)) from None


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each a dict of its fields (a field's
    continuation lines joined with newlines, their leading space taken off, "." lines empty)."""
    paragraphs = []
    for block in re.split(r"\n\s*\n", text):
        fields, name = {}, None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
            elif ":" in line:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        if fields:
            paragraphs.append(fields)
    return paragraphs


def dep5_terms(text, source):
    """(licence short name, copyright, licence text) of a source file by the copyright file: the
    last "Files" paragraph that matches it, and the licence's text from that paragraph or from
    the stand-alone paragraph of that licence."""
    paragraphs = dep5_paragraphs(text)
    chosen = None
    for paragraph in paragraphs:
        patterns = paragraph.get("Files", "").split()
        if any(fnmatch.fnmatchcase(source, pattern) for pattern in patterns):
            chosen = paragraph
    if chosen is None:
        return None
    if "License" not in chosen:
        raise Unreadable("the copyright file's paragraph for %s names no licence: Debian's text "
                         "changed; read it and update cmake/components.py" % source)
    name, _, body = chosen["License"].partition("\n")
    if not body:
        body = next((p["License"].partition("\n")[2] for p in paragraphs
                     if "Files" not in p and p.get("License", "").split("\n")[0] == name), "")
    return name, chosen.get("Copyright", "").strip(), body.strip("\n")


def marked_notice(text, marks, package):
    """The parts of a package's copyright file between each pair of line marks, both lines
    included; Unreadable when a mark is not there."""
    lines, parts = text.splitlines(), []
    for start, end in marks:
        first = next((i for i, line in enumerate(lines) if re.search(start, line)), None)
        last = None if first is None else next(
            (i for i in range(first, len(lines)) if re.search(end, lines[i])), None)
        if last is None:
            raise Unreadable("the copyright file of %s has no line matching %r any more: Debian's "
                             "text changed; read the new text and update GCC_NOTICE in "
                             "cmake/components.py" % (package, start if first is None else end))
        parts.append("\n".join(lines[first:last + 1]))
    return "\n\n".join(parts)


def input_name(archive, member):
    return "%s(%s)" % (os.path.basename(archive), member) if archive else os.path.basename(member)


def classify(inputs, objdump):
    """The components of a program from its linked inputs; raises Uncovered naming every input
    that no reviewed notice covers."""
    own = {"name": "launch", "own": True, "licence": "MIT", "inputs": []}
    libraries = {}
    uncovered = []

    def part_of(name, package, licence, notice):
        component = libraries.setdefault(name, {
            "name": name, "package": package[0], "version": package[1],
            "architecture": package[2], "parts": []})
        for part in component["parts"]:
            if part["licence"] == licence and part["notice"] == notice:
                return part
        part = {"licence": licence, "notice": notice, "inputs": []}
        component["parts"].append(part)
        return part

    # One question to dpkg for every input, this project's own objects included (of no package):
    # a question each costs a fifth of a second.
    look_up_packages(set(archive or member for archive, member in inputs))
    sources = {}
    for archive in dict.fromkeys(archive for archive, _ in inputs):
        package = package_of(archive) if archive else None
        if archive is None or (package and MINGW_PACKAGE.match(package[0])):
            members = [member for other, member in inputs if other == archive and (
                archive is not None or (package_of(member) or ("",))[0].startswith("mingw"))]
            for member, source in source_files(objdump, archive, members).items():
                sources[archive, member] = source

    for archive, member in inputs:
        file_name = os.path.basename(archive or member)
        if file_name in OWN_ARCHIVES or (archive is None and OWN_OBJECT.search(member)):
            own["inputs"].append(input_name(archive, member))
            continue
        package = package_of(archive or member)
        if package is None:
            uncovered.append("%s: installed by no Debian package" % input_name(archive, member))
        elif MINGW_PACKAGE.match(package[0]):
            source = sources.get((archive, member))
            if source is None and archive is not None:
                source = IMPORT_STUB_SOURCE % re.sub(r"^lib|\.a$", "", file_name)
            terms = dep5_terms(copyright_text(package[0]), source or "")
            if source is None or terms is None or terms[0] not in LICENCES:
                uncovered.append("%s (%s): licence %s has not been reviewed for the release" % (
                    input_name(archive, member), source, terms and terms[0]))
                continue
            name, holders, text = terms
            notice = "Copyright: %s\nLicence: %s\n%s" % (holders, name, text)
            part = part_of("mingw-w64 runtime", package, LICENCES[name], notice)
            part["inputs"].append("%s (%s)" % (input_name(archive, member), source))
        elif GCC_PACKAGE.match(package[0]):
            library = next((name for name, files in GCC_LIBRARIES if file_name in files), None)
            if library is None:
                uncovered.append("%s: a part of GCC that no notice covers"
                                 % input_name(archive, member))
                continue
            notice = marked_notice(copyright_text(package[0]), GCC_NOTICE, package[0])
            part_of(library, package, GCC_LICENCE, notice)["inputs"].append(
                input_name(archive, member))
        else:
            uncovered.append("%s: package %s has no notice" % (input_name(archive, member),
                                                               package[0]))
    if uncovered:
        raise Uncovered("\n".join(uncovered))
    return [own] + sorted(libraries.values(), key=lambda component: component["name"])


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    map_path, objdump, out = sys.argv[1:4]
    inputs = []
    try:
        for path in [map_path, *sys.argv[4:]]:
            inputs += [found for found in linked_inputs(Path(path).read_text())
                       if found not in inputs]
        components = classify(inputs, objdump)
    except Uncovered as error:
        sys.exit("%s links what no notice covers:\n%s" % (map_path, error))
    except Unreadable as error:
        sys.exit("components.py: %s" % error)
    except OSError as error:
        sys.exit("components.py: %s cannot be read (%s)" % (error.filename, error.strerror))
    Path(out).write_text(json.dumps({"components": components}, indent=1) + "\n")


if __name__ == "__main__":
    main()

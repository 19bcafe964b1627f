"""The Wine prefixes of the tests: the template, its copies, the keep-alive program, the version.

Every test program has a prefix of its own, so that the tests run side by side (the marker's
path is fixed, so two runs that write it need two prefixes); each is a copy of its stage's
template, made once per test run. A test makes its copy itself, as its class declares it
(wine_test.WineTest) and ends it when it ends; ctest ends what is left of it afterwards (the
"stop" action below), when the test was killed.

  prefix.py pristine [--kept]
      makes the pristine prefix of the environment's loader and kind (below) unless it is kept
      already, whole; with --kept, only tells whether it is (exit code 0) or not (1).
  prefix.py template PREFIX KEEPALIVE [--no-debugger]
      makes the template: a copy of the pristine prefix set to Windows XP, with Wine's own fonts,
      the starter and the keep-alive program on drive C:, never started itself. --no-debugger names
      no debugger for crashed programs, so that one ends at once instead of waiting for a
      debugger (under an emulator that holds the run until its time limit).
  prefix.py copy TEMPLATE PREFIX
      makes PREFIX a copy of the template and starts its keep-alive program (for the demo and
      the measurements).
  prefix.py stop PREFIX
      ends the prefix's server and everything running in it, and only that.

The prefix is made by the loader that WINE_HELPER_LOADER names (the 64-bit one by default), with
WINEARCH as the environment sets it. What wineboot makes of nothing is the same every time for
one Wine installation, and it is the dearest part of a template (through qemu, about 30 s of
processor time for a pure 32-bit prefix): that pristine prefix is made once per Wine installation,
loader and kind, kept in this machine's cache folder, and copied. scripts/setup.sh makes both kinds
the tests use, while 32-bit programs run (a 64-bit prefix's 32-bit half is made by them); a
template makes a missing one itself.

Wine shuts its service processes down whenever the last program of a prefix ends, and Debian's
Wine ends the server with them; the next program starts them all again, a second each time. The
keep-alive program (the demo installer, which sleeps when asked) is kept running so that this
does not happen between the runs of a test.
"""
import atexit
import contextlib
import fcntl
import hashlib
import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

import demo_installer
import evidence
import wine

WINE_FONTS = Path("/usr/share/wine/fonts")
# What a pristine prefix is made from, besides the loader: the setup file wineboot installs.
WINE_INF = Path("/usr/share/wine/wine.inf")
# 32-bit Wine's loader, where it is installed.
WINE32_LOADER = Path("/usr/lib/wine/wine")
# What tells whether this machine runs 32-bit programs now, itself or through qemu.
I386_PROGRAMS = Path(__file__).resolve().parents[1] / "wine32" / "i386_programs.sh"
# Beside the release's validator, which set-up also installs once per machine.
PRISTINE_FOLDER = Path.home() / ".cache" / "launch" / "wine-prefixes"
DEBUGGER_KEYS = [r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug",
                 r"HKLM\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug"]
# The file a test program leaves in its prefix once it has ended everything of it (end_of_test):
# ctest's stop after the test (cmake/wine_tests.cmake) then has nothing to do, and does not start
# Python for it, a tenth to a fifth of a second of processor time for each test. A test that was
# killed leaves none, and the stop ends what it left. The template has none, nor its copies.
ENDED = "ended-by-its-test"
# The keep-alive program sleeps ten hours: longer than any test, and ended with the prefix.
KEEPALIVE_MS = 36000000
# The services Wine starts with every prefix that the launcher and launchcheck never ask for (the
# event log, the drives' mount manager, networking, devices): the template starts them on demand
# instead. Each is a Windows program or driver host more at every prefix's start, which through
# qemu costs about 2.2 s of processor time in all (the mount manager's driver host 0.6 s).
ON_DEMAND_SERVICES = ["Eventlog", "MountMgr", "NDIS", "nsiproxy", "PlugPlay"]
# Windows' RPC service, which one of those started with the system before; it still starts so, or
# the first program to ask for it (Wine's desktop) would start it during a test's run, and the
# trace would rightly name it as a process the launcher did not wait for.
WITH_THE_SYSTEM = ["RpcSs"]
AUTO_START, DEMAND_START = 2, 3
# Wine's buses for game controllers and USB devices: root devices whose drivers start with every
# prefix, in a driver host of their own, whatever their services' start setting says. Nothing the
# tests run uses a device, so the template has neither: through qemu that host cost about 0.8 s
# of processor time at every prefix's start.
DEVICES = [r"ROOT\WINE\WINEBUS", r"ROOT\WINE\WINEUSB"]
# What Wine runs at every prefix's start besides its services: its menu builder, which writes the
# desktop entries of the prefix's programs into this machine's user folders, nothing a test looks
# at. The tests' DLL override (wine.DLL_OVERRIDES) ends it before it does anything, but Wine still
# starts it, at about 0.1 s of processor time through qemu; the template does not ask for it.
RUN_AT_START = (r"Software\Microsoft\Windows\CurrentVersion\RunServices", "winemenubuilder")


def keepalive_folder():
    return wine.drive_c() / "keepalive"


def wineserver(prefix, option):
    subprocess.run(["/usr/lib/wine/wineserver", option],
                   env=dict(os.environ, WINEPREFIX=str(prefix)), timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_for_server_end(prefix):
    wineserver(prefix, "-w")


def stop(prefix):
    """Ends the prefix's server and everything running in it."""
    if not prefix.exists():
        return
    wineserver(prefix, "-k")
    wait_for_server_end(prefix)
    # A program whose start was cut short inside Wine (its parent killed while Wine made it) can
    # be a Unix process that the server never took in: it waits on the server for ever, and the
    # server's end does not end it. It still runs Wine's loader by the loader's own name, as no
    # program of the prefix that Wine has made does; what else of the prefix's environment runs
    # (a test's virtual display) is not the prefix's to end.
    for pid, command in evidence.prefix_processes(prefix):
        if runs_wines_loader(command):
            with contextlib.suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)


def runs_wines_loader(command):
    """Whether a process's command line is that of Wine's loader (or of qemu running it)."""
    words = command.split()
    if words and Path(words[0]).name.startswith("qemu-"):
        words = words[1:]
    return bool(words) and Path(words[0]).name in ("wine", "wine64")


# The keep-alive programs this test program started, held until the prefix ends: a run still going
# that Python collected would warn that it still runs, and the warning's formatting imports a
# module, at whatever moment the collector ran; an import begun within another one fails in
# Python's import lock (KeyError), and the test that happened to be running failed with it.
_keepalives = []


def start_keepalive(env=None):
    """Starts the prefix's keep-alive program and waits until it runs: once it has logged its
    start, the server and the services run."""
    folder = keepalive_folder()
    (folder / demo_installer.SETUP_LOG).unlink(missing_ok=True)
    _keepalives.append(wine.start_helper([folder / "keepalive.exe", demo_installer.SLEEP_SWITCH,
                                          KEEPALIVE_MS], env))
    demo_installer.wait_for_record(folder)


def end(prefix):
    """Ends the prefix and collects the keep-alive programs it ran."""
    stop(prefix)
    while _keepalives:
        _keepalives.pop().wait()


def end_of_test(prefix):
    """Ends a test program's prefix as the program ends, and marks it ended (ENDED), which
    ctest's stop after the test reads: nothing of it is left to end."""
    end(prefix)
    if prefix.exists():
        (prefix / ENDED).touch()


def set_value(key, name, data, env=None):
    """Sets a string value in the prefix's registry, as reg add would (the set_value program)."""
    wine.run_helper([wine.on_drive_c("SET_VALUE"), key, name, data], env)


def set_version(version, env=None):
    """Sets the Windows version the prefix reports, as winecfg would."""
    set_value(r"HKCU\Software\Wine", "Version", version, env)


def pristine_path():
    """Where the pristine prefix of the environment's loader and kind is kept: named by the kind
    and by what the loader and wine.inf hold, so that another Wine installation has its own."""
    made_from = hashlib.sha256()
    for part in (Path(wine.WINE), WINE_INF):
        made_from.update(part.read_bytes())
    return PRISTINE_FOLDER / ("%s-%s" % (prefix_kind(), made_from.hexdigest()[:16]))


def prefix_kind():
    return os.environ.get("WINEARCH") or "win64"


def lacks_32_bit_half(prefix):
    """Whether a 64-bit prefix lacks the 32-bit half that WOW64 runs 32-bit programs in, though
    32-bit Wine is installed. wineboot sets that half up by running 32-bit programs; where they
    could not run (a kernel that refuses them, while nothing hands them to qemu) it left the
    half's system folder empty, and no 32-bit program starts in a copy ("could not load
    kernel32.dll")."""
    return (prefix_kind() == "win64" and WINE32_LOADER.exists()
            and not (prefix / "drive_c" / "windows" / "syswow64" / "kernel32.dll").exists())


def runs_32_bit():
    """Whether this machine runs 32-bit programs now (itself, or through qemu)."""
    return subprocess.run([I386_PROGRAMS, "runs"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode == 0


@contextlib.contextmanager
def pristine():
    """The pristine prefix of the environment's loader and kind, made by wineboot unless it is
    kept already, and held while the caller copies it: it is only ever copied. Its makers (the
    templates of presets that run at once, set-up) wait for each other, and for a copy to end."""
    kept = pristine_path()
    PRISTINE_FOLDER.mkdir(parents=True, exist_ok=True)
    with open(PRISTINE_FOLDER / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        # One made without its 32-bit half still serves 64-bit programs; it is made again once
        # 32-bit programs run (set-up makes it so, and the 32-bit stage's template runs so).
        if kept.exists() and lacks_32_bit_half(kept) and runs_32_bit():
            shutil.rmtree(kept)
        if not kept.exists():
            made = kept.with_name(kept.name + ".part")
            stop(made)
            shutil.rmtree(made, ignore_errors=True)
            make_pristine(made)
            os.rename(made, kept)
        yield kept


def make_pristine(made):
    """Makes a new prefix in the folder made, with wineboot, and ends its server."""
    # The run is of that prefix, and so is what it leaves running.
    was = os.environ.get("WINEPREFIX")
    os.environ["WINEPREFIX"] = str(made)
    try:
        # No display is needed, and Wine must not offer add-on downloads.
        booted = wine.run_without_starter(["wineboot", "-i"],
                                          wine.wine_env(WINEDLLOVERRIDES="mscoree,mshtml="),
                                          timeout=600)
        if booted.status != 0:
            sys.exit("wineboot failed\n" + booted.describe())
        wait_for_server_end(made)
    finally:
        if was is None:
            del os.environ["WINEPREFIX"]
        else:
            os.environ["WINEPREFIX"] = was
    # What the run printed went beside the prefix, which did not exist yet.
    shutil.rmtree(made.parent / "wine-runs")


def make_template(keepalive, no_debugger):
    if not (WINE_FONTS / "marlett.ttf").exists():
        sys.exit("Wine's fonts are missing in %s (Debian's fonts-wine)" % WINE_FONTS)
    with pristine() as kept:
        copy(kept, wine.prefix_path())
    # Everything below is written into the registry files of the copy, which no server runs: the
    # template never starts. A start would run wineboot, the services, RPC and the keep-alive
    # program once more (through qemu about 4 s of processor time, before any test of the stage
    # could begin), and what it would write besides the settings (the processor's description)
    # every start of a copy writes again.
    set_start(ON_DEMAND_SERVICES, AUTO_START, DEMAND_START)
    set_start(WITH_THE_SYSTEM, DEMAND_START, AUTO_START)
    remove_devices(DEVICES)
    remove_value(*RUN_AT_START)
    write_value(r"HKCU\Software\Wine", "Version", "winxp")
    # Wine's own fonts (Marlett, which draws the caption buttons, and Tahoma, the dialog font)
    # are in Debian's fonts-wine, but Debian 12's Wine asks for their folder by a name it cannot
    # open ("Z:\usr\share\wine\../fonts"): without this, a box's close button shows Marlett's
    # letter "r" in another font instead of the cross. Named here, the folder is loaded.
    write_value(r"HKCU\Software\Wine\Fonts", "Path", wine.windows_path(WINE_FONTS))
    if no_debugger:
        for key in DEBUGGER_KEYS:
            write_value(key, "Debugger", "no-debugger-here")
    wine.place(os.environ["EXEC_RAW"], wine.drive_c() / "exec_raw.exe")
    keepalive_folder().mkdir()
    wine.place(keepalive, keepalive_folder() / "keepalive.exe")


# The registry file of each root key that the tests set, as Wine keeps them in a prefix.
REGISTRY_FILES = {"HKLM": "system.reg", "HKCU": "user.reg"}


def edit_registry(root, change):
    """Rewrites the registry file of a root key (REGISTRY_FILES) of a prefix whose server has
    ended (with a server running, it would write its own copy over this one): change(text, path)
    gives the new text."""
    registry = wine.prefix_path() / REGISTRY_FILES[root]
    registry.write_text(change(registry.read_text("latin-1"), registry), "latin-1")


def write_value(key, name, data):
    """Sets a string value in the registry files of a prefix whose server has ended, as the
    set_value program does in a running one: key begins with its root (HKCU or HKLM), and is
    made where it is missing."""
    root, _, path = key.partition("\\")
    value = '"%s"="%s"' % (name, data.replace("\\", "\\\\").replace('"', '\\"'))

    def change(text, registry):
        found = sections(text)
        index, lines = key_lines(found, path)
        if index is None:
            return text.rstrip("\n") + "\n\n[%s] %d\n%s\n" % (escaped(path), int(time.time()),
                                                             value)
        lines = [line for line in lines if not line.startswith('"%s"=' % name)]
        # After the key's own lines (its name, its time, its class), before its values.
        own = 1 + len(list(itertools.takewhile(lambda line: line.startswith("#"), lines[1:])))
        found[index] = "\n".join([*lines[:own], value, *lines[own:]])
        return "\n".join(found)
    edit_registry(root, change)


def sections(text):
    """The sections of a registry file: each runs from a key's name in brackets, at the start of
    a line, to the next one."""
    return re.split(r"\n(?=\[)", text)


def key_lines(found, path):
    """(where, lines): where the section of the key path (below its root) is among a registry
    file's sections, and its lines, the key's name first; (None, []) where there is none. The
    name is followed by the time the key was written, and found whatever its case."""
    name = ("[" + escaped(path) + "]").lower()
    for index, section in enumerate(found):
        lines = section.split("\n")
        if (lines[0].lower() + " ").startswith(name + " "):
            return index, lines
    return None, []


def escaped(key):
    """A key's path as the registry file writes it, each backslash doubled."""
    return key.replace("\\", "\\\\")


def set_start(services, was, now):
    """Changes when Windows starts services (AUTO_START: with the system; DEMAND_START: when
    asked for)."""
    start = '"Start"=dword:%08x'

    def change(text, registry):
        found = sections(text)
        for service in services:
            index, lines = key_lines(found, "System\\CurrentControlSet\\Services\\" + service)
            if start % was not in lines:
                raise AssertionError("the service %s does not start as %d in %s"
                                     % (service, was, registry))
            found[index] = "\n".join(start % now if line == start % was else line
                                     for line in lines)
        return "\n".join(found)
    edit_registry("HKLM", change)


def remove_value(key, name):
    """Removes a value of a key under HKLM."""
    def change(text, registry):
        found = sections(text)
        index, lines = key_lines(found, key)
        kept = [line for line in lines if not line.startswith('"%s"=' % name)]
        if len(kept) != len(lines) - 1:
            raise AssertionError("no value %s of %s in %s" % (name, key, registry))
        found[index] = "\n".join(kept)
        return "\n".join(found)
    edit_registry("HKLM", change)


def remove_devices(devices):
    """Removes devices (their keys under Enum, with every subkey)."""
    def change(text, registry):
        found = sections(text)
        for device in devices:
            key = "[" + escaped("System\\CurrentControlSet\\Enum\\" + device)
            kept = [section for section in found
                    if not (section.startswith(key + "]") or section.startswith(key + "\\\\"))]
            if len(kept) == len(found):
                raise AssertionError("no device %s in %s" % (device, registry))
            found = kept
        return "\n".join(found)
    edit_registry("HKLM", change)


def copy(template, prefix):
    """Makes prefix a fresh copy of the template: hard links, which take no time and no room,
    but for the registry. Wine saves a registry file to a new file and renames it, except when
    the file has more than one link: that one it rewrites in place. A shared registry file would
    carry one prefix's settings into the template and every other copy, and a prefix starting
    while another one's server rewrote it would read a cut file (Wine then takes a 64-bit prefix
    for a 32-bit one). The tests only add files, or replace them (wine.place)."""
    stop(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    # The pristine prefixes may be on another file system than the build tree: copied whole.
    linked = subprocess.run(["cp", "-al", str(template), str(prefix)], stderr=subprocess.DEVNULL)
    if linked.returncode != 0:
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run(["cp", "-a", str(template), str(prefix)], check=True)
    for registry in prefix.glob("*.reg"):
        wine.place(registry, registry)


# The prefix this test program made, and how: one per program.
_made = {}


def make_for_test(settings, keepalive):
    """Makes the test program's prefix (WINEPREFIX) a copy of its stage's template
    (WINE_TEMPLATE), its keep-alive program started in the environment settings given (a locale,
    say) unless the test starts it itself; once per program, which ends it when it ends."""
    wanted = {"settings": dict(settings), "keepalive": keepalive}
    if _made:
        if _made != wanted:
            raise AssertionError("one test program, two prefixes: made %s, asked for %s"
                                 % (_made, wanted))
        return
    prefix = wine.prefix_path()
    copy(Path(os.environ["WINE_TEMPLATE"]), prefix)
    atexit.register(end_of_test, prefix)
    _made.update(wanted)
    if keepalive:
        start_keepalive(wine.wine_env(**settings))


def main():
    if sys.argv[1:2] == ["pristine"]:
        if sys.argv[2:] == ["--kept"]:
            kept = pristine_path()
            sys.exit(0 if kept.exists() and not lacks_32_bit_half(kept) else 1)
        with pristine() as kept:
            print("pristine prefix: %s" % kept)
        return
    if len(sys.argv) < 3 or sys.argv[1] not in ("template", "copy", "stop"):
        sys.exit(__doc__)
    action, prefix = sys.argv[1], Path(sys.argv[2]).absolute()
    options = sys.argv[3:]
    if action == "stop":
        stop(prefix)
        return
    target = Path(options[0]).absolute() if action == "copy" else prefix
    os.environ["WINEPREFIX"] = str(target)
    if action == "template":
        stop(target)
        shutil.rmtree(target, ignore_errors=True)
        make_template(options[0], "--no-debugger" in options[1:])
    else:
        copy(prefix, target)
        start_keepalive()
    print("prefix ready: %s" % target)


if __name__ == "__main__":
    main()

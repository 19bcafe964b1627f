"""What launch.exe must do, stated once for every test that runs it: its kinds and the table of
what each Windows version must do, the marker, the times it promises, where a test stages it,
how its debug output reads, and the assertions on a run.

Each fact is stated here, never read from the launcher, so that a launcher that breaks it fails.
"""
import enum
import os
import re
import shutil
import time
from pathlib import Path

import demo_installer
import display
import evidence
import manifest_rules
import probes
import wine
from pe_file import PeFile


class Kind(enum.IntEnum):
    """The launcher's kinds of Windows, by the launcher's own names (there is no kind 1)."""
    OS_OTHER = 0
    OS_WIN98 = 2
    OS_WINME = 3
    OS_WIN2000 = 4
    OS_WINXP = 5
    OS_WIN2003 = 6
    OS_WINXP_X64 = 7
    OS_WIN2003_X64 = 8
    OS_VISTA = 9
    OS_VISTA_X64 = 10


# The product types of the version record.
WORKSTATION, SERVER = 1, 3


def os_kind(major, minor, product_type, wow64):
    """The launcher's kind table: the kind of a version record, in a process that runs under
    WOW64 or not."""
    if (major, minor) == (4, 10):
        return Kind.OS_WIN98
    if (major, minor) == (4, 90):
        return Kind.OS_WINME
    if (major, minor) == (5, 0):
        return Kind.OS_WIN2000
    if (major, minor) == (5, 1):
        return Kind.OS_WINXP
    if (major, minor) == (5, 2):
        if not wow64:
            return Kind.OS_WIN2003
        return {WORKSTATION: Kind.OS_WINXP_X64, SERVER: Kind.OS_WIN2003_X64}.get(
            product_type, Kind.OS_OTHER)
    if (major, minor, product_type) == (6, 0, WORKSTATION):
        return Kind.OS_VISTA_X64 if wow64 else Kind.OS_VISTA
    return Kind.OS_OTHER


# The kinds that start the installer; the others only pause and write the marker.
LAUNCHING_KINDS = {Kind.OS_WIN2000, Kind.OS_WINXP, Kind.OS_VISTA, Kind.OS_VISTA_X64}
# Every Windows version setting Wine offers.
VERSIONS = ["win98", "winme", "win2k", "winxp", "winxp64", "win2003", "vista", "win2008",
            "win7", "win10"]

# The completion marker: its ten bytes at the start of c:\csb.log.
MARKER = b"finish !!\x00"
# What the installer's command line carries after its quoted path when the launcher is silent.
SILENT_SUFFIX = ' -s -f2"c:\\csb.log"'
# The prefix of every line the launcher hands to the debug output.
DEBUG_PREFIX = "launch: "

# The times the launcher promises: a wait pass once a second, the first a second after the start,
# and the marker two seconds after the wait ends. Load only makes a measured time longer, so each
# is a lower bound that cannot turn flaky (evidence.at_least).
PASS_S = 1.0
FINAL_PAUSE_S = 2.0
# What a pass may take beyond its second: a snapshot, under the test command's load and through an
# emulator (about 0.1 s here; the figure the tests print).
PASS_ROOM_S = 1.0
# From the end of the last installer process to the marker: at most one pass until the wait sees
# it end, and the final pause, with room for Wine's and an emulator's delays (at most 3.0 s in all
# here, through qemu and under the test command's load; the figure the tests print).
MARKER_DELAY_BOUND_S = PASS_S + FINAL_PAUSE_S + 2.0
# How long the demo installer's helper lives. A short chain outlives the first pass, which comes
# about 1.2 s after the installer's start here, through qemu and under load (the figure the tests
# print); a long one outlives a few passes. A slower machine only makes a run longer.
SHORT_CHAIN_MS = 3000
LONG_CHAIN_MS = 4000


def marker_file():
    """c:\\csb.log in the prefix the runs are made in."""
    return wine.drive_c() / "csb.log"


def marked(previous):
    """What c:\\csb.log must hold after a run that found previous there (None: no file): the
    marker over its first ten bytes, the rest as it was."""
    return MARKER + (previous or b"")[len(MARKER):]


def put_log(previous):
    """Makes c:\\csb.log hold previous before a run (None: no file there)."""
    remove_marker()
    if previous is not None:
        marker_file().write_bytes(previous)


def remove_marker():
    path = marker_file()
    if path.is_dir():
        path.rmdir()
    elif path.exists():
        path.chmod(0o644)
        path.unlink()


def versions_of_this_part(versions=VERSIONS):
    """The versions a test takes (every version setting, unless it names its own): all of them,
    or its share when it runs in parts (LAUNCH_TEST_PART=k/n gives it every n-th version from the
    k-th on)."""
    part, _, count = os.environ.get("LAUNCH_TEST_PART", "1/1").partition("/")
    return versions[int(part) - 1::int(count)]


def installer_command_line(folder, switches):
    """The command line the installer in folder must receive from a launcher given switches."""
    tail = " ".join(switches)
    silent = "-s" in tail or "-S" in tail
    return '"%s\\Setup.exe"' % wine.windows_path(folder) + (SILENT_SUFFIX if silent else "")


def expected_run(record, switches, folder):
    """What a launcher in folder, not under WOW64, must start on the Windows of that version
    record: the command line the installer receives, or None when nothing is started."""
    if os_kind(*record, wow64=False) not in LAUNCHING_KINDS:
        return None
    return installer_command_line(folder, switches)


def stage(directory, launch_name="launch.exe", setup=True, chain_ms=None, program=None):
    """A fresh folder on drive C: holding launch.exe (or the launcher program given) under
    launch_name (None: no launcher) and, unless told otherwise, the demo installer as Setup.exe.

    directory is relative to C:\\ with forward slashes; chain_ms makes Setup.exe hand over to a
    helper ending in .tmp that lives that long.
    """
    folder = wine.drive_c() / directory
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    if launch_name is not None:
        wine.place(program or os.environ["LAUNCH_EXE"], folder / launch_name)
    if setup:
        wine.place(os.environ["SETUP_EXE"], folder / "Setup.exe")
    if chain_ms is not None:
        demo_installer.make_chain(folder, chain_ms)
    return folder


def run_launch(program, args=(), env=None, debug_output=False, timeout=wine.RUN_TIMEOUT_S):
    """Runs a staged launch.exe by its C: path and waits for it, with its debug output reported
    when asked."""
    env = env or wine.wine_env()
    return wine.run([program, *args], wine.debug_output_env(env) if debug_output else env,
                    timeout)


def debug_output(run):
    """(seconds after the start, line) of each line of the launcher's debug output, without its
    prefix (a run with debug_output=True)."""
    return [(at, text[len(DEBUG_PREFIX):].rstrip("\n")) for at, text in run.debug_strings()
            if text.startswith(DEBUG_PREFIX)]


def debug_lines(run):
    """The launcher's debug output lines without their prefix."""
    return [line for _, line in debug_output(run)]


def seconds_to(run, beginning):
    """Seconds from the start of the run to the first debug output line that begins so."""
    return next(at for at, line in debug_output(run) if line.startswith(beginning))


def assert_marked(test, previous):
    """Asserts that c:\\csb.log holds the marker over what was there (previous), with the
    file's length kept."""
    test.assertEqual(marker_file().read_bytes(), marked(previous))
    test.assertEqual(marker_file().stat().st_size, max(len(previous or b""), len(MARKER)))


def assert_started_as_the_launcher_starts_it(test, folder):
    """Asserts that the first Setup.exe that logged in folder was started hidden, with the folder
    as its current directory."""
    test.assertEqual(demo_installer.log(folder, "show window")[:1], [demo_installer.SHOW_HIDDEN],
                     "started hidden")
    test.assertEqual([line.rstrip("\\") for line in
                      demo_installer.log(folder, "current directory")[:1]],
                     [wine.windows_path(folder)], "started in the launcher's folder")


def assert_handed_over(test, folder):
    """Asserts that Setup.exe in folder was started as the launcher starts it, with the silent
    switches, and handed over to its helper ending in .tmp."""
    lines = demo_installer.command_lines(folder)
    test.assertEqual(lines[0], installer_command_line(folder, ["-s"]))
    test.assertTrue(lines[1].startswith('"%s" %s' % (
        wine.windows_path(folder / demo_installer.HELPER_NAME), demo_installer.SLEEP_SWITCH)),
        lines)
    assert_started_as_the_launcher_starts_it(test, folder)


def assert_helper_width(test, folder, magic):
    """Asserts that the helper the installer in folder handed over to is a program of that width
    (a pe_file magic)."""
    test.assertEqual(PeFile(folder / demo_installer.HELPER_NAME).magic, magic,
                     "the helper's width")


def assert_marker_after_helpers(test, folders):
    """Asserts that the marker came at least the launcher's final pause after the demo
    installer's helper in each folder ended, and within its bound of the last of them."""
    marker_ns = marker_file().stat().st_mtime_ns
    ended = [demo_installer.helper_done_ns(folder) for folder in folders]
    test.assertNotIn(None, ended, "the launcher ended before a helper did")
    evidence.assert_time(test, "the last installer process to the marker",
                         (marker_ns - max(ended)) / 1e9, MARKER_DELAY_BOUND_S,
                         evidence.at_least(FINAL_PAUSE_S))


def assert_launcher_timing(test, run):
    """Asserts the times the launcher promises, as its debug output shows them (a run with
    debug_output=True that started the installer): the first pass a second after the start,
    a pass a second after the one before, and the marker the final pause after the end of the
    wait."""
    lines = debug_output(run)
    passes = [(at, int(line.split(":")[0].split()[1])) for at, line in lines
              if re.match(r"pass \d+:", line)]
    test.assertTrue(passes, debug_lines(run))
    started = seconds_to(run, "WinExec returned")
    first_at, first = passes[0]
    evidence.assert_time(test, "the installer's start to the first pass named",
                         first_at - started, first * (PASS_S + PASS_ROOM_S),
                         evidence.at_least(first * PASS_S))
    for (before_at, before), (at, number) in zip(passes, passes[1:]):
        evidence.assert_time(test, "a pass to the next the debug output names",
                             (at - before_at) / (number - before), PASS_S + PASS_ROOM_S,
                             evidence.at_least(PASS_S))
    end_at = passes[-1][0]
    test.assertRegex(debug_lines(run)[-2], r"^pass \d+: no installer process left")
    evidence.assert_time(test, "the end of the wait to the marker",
                         seconds_to(run, "marker written") - end_at, FINAL_PAUSE_S + PASS_ROOM_S,
                         evidence.at_least(FINAL_PAUSE_S))


def assert_debug_boxes_hold_the_run(test, switches, env):
    """Runs a launcher given switches with -dbg in a real window (env names the display) and
    asserts that the "Run" box holds the start of the installer until it is closed, and the
    "msg" box the marker; each has an OK button and no other."""
    remove_marker()
    folder = stage("debug")
    started = wine.start([folder / "launch.exe", *switches], env)

    run_box = display.wait_for_box(test, "Run", env)
    # Time for a launcher that did not wait for the box to start the installer.
    time.sleep(1.5)
    test.assertEqual(demo_installer.command_lines(folder), [], "nothing starts while Run is open")
    display.save_picture(run_box, Path(os.environ["LAUNCH_BUILD_DIR"]) / "debug-run-box.png", env)
    display.press_ok(test, "Run", env)

    demo_installer.wait_for_record(folder, timeout_s=display.BOX_TIMEOUT_S)
    test.assertEqual(demo_installer.command_lines(folder),
                     [installer_command_line(folder, switches)])

    display.wait_for_box(test, "msg", env)
    # Time for a launcher that did not wait for the box to write the marker.
    time.sleep(1.5)
    test.assertFalse(marker_file().exists(), "no marker while msg is open")
    closed_at = time.time()
    display.press_ok(test, "msg", env)

    test.assertEqual(started.wait(display.BOX_TIMEOUT_S).code, 0)
    test.assertEqual(marker_file().read_bytes(), MARKER)
    test.assertGreaterEqual(marker_file().stat().st_mtime, closed_at)


def assert_manifest_as_windows_reads_it(test, program):
    """Asserts what Windows reads from program's manifest before it starts it: the assembly of
    the program's width and version, the run level the elevation check acts on (an
    administrator), no UI access, and the compatibility entries that decide which version the
    program is told (Vista to 11)."""
    read = probes.manifest_as_read(program)
    identity = read.get("identity", "")
    test.assertIn('processorArchitecture="%s"' % manifest_rules.architecture(PeFile(program)),
                  identity, read)
    test.assertIn('version="%s.0"' % os.environ["LAUNCH_VERSION"], identity)
    test.assertEqual(read.get("run level"), manifest_rules.RUN_LEVEL_REQUIRE_ADMIN)
    test.assertEqual(read.get("ui access"), "0")
    test.assertEqual(read["os"], list(manifest_rules.SUPPORTED_OS.values()))
    test.assertEqual(read["element"], [])

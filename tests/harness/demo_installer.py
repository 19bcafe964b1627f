"""The demo installer (demo/setup_demo.cpp) as the tests use it: the files it reads and writes
beside itself, its switches, and what it logs of each start.

It stands in for Setup.exe beside the launcher, for an installer process the launcher did not
start, and, told to sleep, for the prefix's keep-alive program.
"""
import wine

# Each start appends its command line, path, current directory, window state and process id here.
SETUP_LOG = "setup-log.txt"
# Holding a number of milliseconds, it makes the installer hand over to a copy of itself, the
# helper, which lives that long and then writes HELPER_DONE.
CHAIN_FILE = "chain.txt"
HELPER_NAME = "setup-helper.tmp"
HELPER_DONE = "helper-done.txt"
# "--sleep N": live N ms; "--until PATH": live until PATH exists; "--done": then write HELPER_DONE.
SLEEP_SWITCH = "--sleep"
UNTIL_SWITCH = "--until"
DONE_SWITCH = "--done"
# SW_HIDE, as a started program finds it in its start-up information.
SHOW_HIDDEN = "0"


def log(folder, field):
    """The values of one field ("command line", "process id", ...) that the installer and its
    helpers logged in this folder, in order of start; a line still being written is not yet one."""
    path = folder / SETUP_LOG
    if not path.exists():
        return []
    key = field + ": "
    return [line[len(key):].rstrip("\r\n")
            for line in path.read_text("latin-1").splitlines(keepends=True)
            if line.startswith(key) and line.endswith("\n")]


def process_ids(folder):
    """The process identifiers of the installer and its helpers in this folder, in order of
    start."""
    return [int(pid) for pid in log(folder, "process id")]


def command_lines(folder):
    """The command lines the installer and its helpers received in this folder, in order."""
    return log(folder, "command line")


def wait_for_record(folder, count=1, timeout_s=wine.START_TIMEOUT_S):
    """Waits until the installer in folder has logged count starts, whole, and returns their
    process identifiers."""
    def logged():
        ids = process_ids(folder)
        return ids if len(ids) >= count else None

    return wine.wait_until(logged, "%d start(s) logged in %s" % (count, folder), timeout_s)


def make_chain(folder, helper_lifetime_ms, *others):
    """Makes the installer in folder hand over to a helper that lives that long, and to each
    other (milliseconds, name) given: a helper of that name."""
    (folder / CHAIN_FILE).write_text("\r\n".join(
        [str(helper_lifetime_ms)] + ["%d %s" % other for other in others]) + "\r\n")


def start_held(folder, name, done=True):
    """Starts the installer of that name in folder beside the test, living until the test
    releases it; returns its Background, its process id once it has logged its start, and the
    function that releases it. With done, it writes HELPER_DONE as its last act."""
    release = folder / "release.txt"
    release.unlink(missing_ok=True)
    held = wine.start([folder / name, UNTIL_SWITCH, release] + ([DONE_SWITCH] if done else []))
    return held, wait_for_record(folder)[0], lambda: release.write_text("")


def helper_done_ns(folder):
    """When the helper in folder (or an installer told --done) finished, on the file clock; None
    while it has not."""
    done = folder / HELPER_DONE
    return done.stat().st_mtime_ns if done.exists() else None

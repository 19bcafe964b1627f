"""Windows shown on a virtual display, for the tests of message boxes: the display, finding a
box, and closing it as a person does."""
import os
import subprocess
import time

import prefix
import wine

# How long a box may take to show or a program to react, in a real window: about 1 s here.
BOX_TIMEOUT_S = 60


def start(test, settings=None):
    """A virtual display for the test (Xvfb, ended with it); returns the environment of runs that
    show windows there, with the settings given."""
    # Xvfb picks a free display itself and tells its number once it listens.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=[write_end], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    test.addCleanup(xvfb.wait, 10)
    test.addCleanup(xvfb.terminate)
    with os.fdopen(read_end) as told:
        return wine.wine_env(DISPLAY=":" + told.readline().strip(), **(settings or {}))


def undecorated(env):
    """Makes Wine draw the captions itself: there is no window manager to do it."""
    prefix.set_value(r"HKCU\Software\Wine\X11 Driver", "Decorated", "N", env)


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True,
                          timeout=30).stdout.split()


def wait_for_box(test, caption, env):
    """The window of the box of that caption once it shows: a window that is not mapped yet
    takes no focus, and a key sent to it then goes nowhere."""
    deadline = time.monotonic() + BOX_TIMEOUT_S
    while time.monotonic() < deadline:
        found = xdotool(env, "search", "--onlyvisible", "--name", "^%s$" % caption)
        if found:
            return found[0]
        time.sleep(0.2)
    test.fail('no box captioned "%s"' % caption)


def save_picture(window, path, env):
    """Saves a picture of the window, for a person to look at."""
    subprocess.run(["import", "-window", window, str(path)], env=env, timeout=30,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def press_ok(test, caption, env):
    """Clicks OK in the box of that caption through Windows; asserts the box has that button
    alone."""
    # One of the tests' own helpers, as the settings and the probes are: straight through the
    # loader (its exit codes, 0 to 2, fit in what a Unix parent sees).
    pressed = wine.run_helper([wine.on_drive_c("PRESS_OK"), caption], env)
    test.assertEqual([line.strip() for line in pressed.stdout.splitlines()], ["button: OK"],
                     pressed.describe())

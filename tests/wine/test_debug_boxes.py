"""Debug mode in a real window: under a virtual display the "Run" box holds the launch until it
is closed, and the "msg" box holds the marker until it is closed."""
import os
import subprocess
import time
import unittest
from pathlib import Path

import winerun as w

BOX_TIMEOUT_S = 60


def free_display():
    for number in range(90, 100):
        if not Path("/tmp/.X%d-lock" % number).exists():
            return ":%d" % number
    raise RuntimeError("no free X display number")


class DebugBoxes(unittest.TestCase):
    # The switches launch.exe is given, and what the installer's command line carries after its
    # quoted path.
    switches = ["-s", "-dbg"]
    expected_suffix = w.SILENT_SUFFIX

    def setUp(self):
        self.display = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], **w.QUIET)
        self.addCleanup(self.xvfb.wait, 10)
        self.addCleanup(self.xvfb.terminate)
        self.env = w.wine_env(DISPLAY=self.display)
        w.wait_for_file("/tmp/.X11-unix/X" + self.display[1:])
        # Every Wine program of this test sees the display: the first one to need the desktop
        # sets it up, and without a display it would stay without one.
        w.restart_server(DISPLAY=self.display)
        self.addCleanup(w.restart_server)
        # Wine draws the caption itself: there is no window manager to do it.
        self.wine_reg("add", "/v", "Decorated", "/d", "N", "/f")
        self.addCleanup(self.wine_reg, "delete", "/v", "Decorated", "/f")
        w.set_version("winxp", env=self.env)
        w.remove_marker()

    def wine_reg(self, verb, *args):
        subprocess.run([w.WINE, "reg", verb, r"HKCU\Software\Wine\X11 Driver", *args],
                       timeout=60, env=self.env, **w.QUIET)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.split()

    def wait_for_box(self, caption):
        deadline = time.monotonic() + BOX_TIMEOUT_S
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--name", "^%s$" % caption)
            if found:
                return found[0]
            time.sleep(0.2)
        self.fail('no box captioned "%s"' % caption)

    def close_with_enter(self, window):
        self.xdotool("windowfocus", "--sync", window, "key", "Return")

    def test_run_box_before_the_launch_and_msg_box_before_the_marker(self):
        folder = w.stage("debug")
        launcher = w.start_background(folder / "launch.exe", self.switches, env=self.env,
                                      loader=w.LAUNCH_WINE)
        self.addCleanup(launcher.kill)

        run_box = self.wait_for_box("Run")
        time.sleep(1.5)
        self.assertEqual(w.setup_command_lines(folder), [], "nothing starts while Run is open")
        subprocess.run(["import", "-window", run_box, str(w.BUILD_DIR / "debug-run-box.png")],
                       env=self.env, timeout=30, **w.QUIET)
        self.close_with_enter(run_box)

        w.wait_for_file(folder / "setup-log.txt", BOX_TIMEOUT_S)
        self.assertEqual(w.setup_command_lines(folder),
                         ['"C:\\debug\\Setup.exe"' + self.expected_suffix])

        msg_box = self.wait_for_box("msg")
        time.sleep(1.5)
        self.assertFalse(w.MARKER_FILE.exists(), "no marker while msg is open")
        closed_at = time.time()
        self.close_with_enter(msg_box)

        self.assertEqual(launcher.wait(timeout=BOX_TIMEOUT_S), 0)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        self.assertGreaterEqual(w.MARKER_FILE.stat().st_mtime, closed_at)


if __name__ == "__main__":
    unittest.main()

"""Debug mode in a real window: under a virtual display the "Run" box holds the launch until it
is closed, and the "msg" box holds the marker until it is closed; each has an OK button and no
other."""
# prefix: --no-keepalive
# (the test starts it itself, with the display: the first Wine program to need the desktop sets
# it up, and without a display it would stay without one)
import subprocess
import time
import unittest

import winerun as w

# How long a box may take to show or a program to react, in a real window: about 1 s here.
BOX_TIMEOUT_S = 60


class DebugBoxes(w.WineTest):
    # The switches launch.exe is given, and what the installer's command line carries after its
    # quoted path.
    switches = ["-s", "-dbg"]
    expected_suffix = w.SILENT_SUFFIX

    def setUp(self):
        self.env = w.start_display(self)
        w.set_version("winxp", env=self.env)
        w.remove_marker()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout.split()

    def wait_for_box(self, caption):
        """The box's window once it shows: a window that is not mapped yet takes no focus, and a
        key sent to it then goes nowhere."""
        deadline = time.monotonic() + BOX_TIMEOUT_S
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % caption)
            if found:
                return found[0]
            time.sleep(0.2)
        self.fail('no box captioned "%s"' % caption)

    def close(self, caption):
        w.press_ok(self, caption, self.env)

    def test_run_box_before_the_launch_and_msg_box_before_the_marker(self):
        folder = w.stage("debug")
        launcher = w.start([folder / "launch.exe", *self.switches], env=self.env)

        run_box = self.wait_for_box("Run")
        time.sleep(1.5)
        self.assertEqual(w.setup_command_lines(folder), [], "nothing starts while Run is open")
        subprocess.run(["import", "-window", run_box, str(w.BUILD_DIR / "debug-run-box.png")],
                       env=self.env, timeout=30, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.close("Run")

        w.wait_for_setup_record(folder, timeout_s=BOX_TIMEOUT_S)
        self.assertEqual(w.setup_command_lines(folder),
                         ['"C:\\debug\\Setup.exe"' + self.expected_suffix])

        self.wait_for_box("msg")
        time.sleep(1.5)
        self.assertFalse(w.MARKER_FILE.exists(), "no marker while msg is open")
        closed_at = time.time()
        self.close("msg")

        self.assertEqual(launcher.wait(BOX_TIMEOUT_S).code, 0)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)
        self.assertGreaterEqual(w.MARKER_FILE.stat().st_mtime, closed_at)


if __name__ == "__main__":
    unittest.main()

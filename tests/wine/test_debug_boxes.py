"""Debug mode in a real window: under a virtual display the "Run" box holds the launch until it
is closed, and the "msg" box holds the marker until it is closed; each has an OK button and no
other."""
# prefix: --no-keepalive
# (the test starts it itself, with the display: the first Wine program to need the desktop sets
# it up, and without a display it would stay without one)
import os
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
        # Xvfb picks a free display itself and tells its number once it listens.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                      "1024x768x24", "-nolisten", "tcp"], pass_fds=[write_end],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(self.xvfb.wait, 10)
        self.addCleanup(self.xvfb.terminate)
        with os.fdopen(read_end) as told:
            self.display = ":" + told.readline().strip()
        self.env = w.wine_env(DISPLAY=self.display)
        w.start_keepalive(self.env)
        # Wine draws the caption itself: there is no window manager to do it.
        w.run_checked(["reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d",
                       "N", "/f"], self.env)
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
        """Clicks OK in the box; asserts it has that button alone."""
        clicker = w.DRIVE_C / "press_ok.exe"
        if not clicker.exists():
            w.place(os.environ["PRESS_OK"], clicker)
        pressed = w.run([clicker, caption], self.env)
        self.assertEqual(pressed.code, 0)
        self.assertEqual([line.strip() for line in pressed.stdout.splitlines()], ["button: OK"])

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

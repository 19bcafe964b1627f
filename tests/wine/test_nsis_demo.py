"""The demo on a real installer engine: launch.exe runs the NSIS-built Setup.exe silently, the
application is installed with its uninstall entry, and c:\\csb.log holds the installer's log with
the marker at its head, written only after the installer's helper finished."""
import os
import shutil
import unittest

import winerun as w

APP_FOLDER = w.DRIVE_C / "Program Files" / "Launch Demo App"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LaunchDemoApp"


class NsisDemo(w.WineTest):
    def setUp(self):
        w.remove_marker()
        shutil.rmtree(APP_FOLDER, ignore_errors=True)
        for helper_file in self.temp_files("launch-demo-finish.tmp", "helper-done.txt"):
            helper_file.unlink()
        w.set_version("winxp")

    def temp_files(self, *names):
        return [path for name in names for path in (w.DRIVE_C / "users").glob("*/**/Temp/" + name)]

    def test_silent_install_leaves_the_application_its_entry_and_the_marked_log(self):
        folder = w.stage("nsis", setup=False)
        w.place(os.environ["NSIS_SETUP_EXE"], folder / "Setup.exe")

        run = w.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        for name in ("demo-app.exe", "readme.txt", "uninstall.exe"):
            self.assertTrue((APP_FOLDER / name).is_file(), name)
        log = w.MARKER_FILE.read_bytes()
        self.assertEqual(log[:10], w.MARKER)
        self.assertIn(b"Registered the uninstall entry", log)
        self.assertTrue(log.endswith(b"Installer done\r\n"), log)

        helper_done = self.temp_files("helper-done.txt")
        self.assertEqual(len(helper_done), 1, "the helper finished the last step")
        self.assertLess(helper_done[0].stat().st_mtime_ns, w.MARKER_FILE.stat().st_mtime_ns)

        exported = w.DRIVE_C / "uninstall-entry.reg"
        w.run_checked(["reg", "export", UNINSTALL_KEY, exported, "/y"])
        entry = exported.read_bytes().decode("utf-16")
        self.assertIn('"DisplayName"="Launch Demo App"', entry)
        self.assertIn('"UninstallString"="\\"C:\\\\Program Files\\\\Launch Demo App\\\\uninstall.exe\\""',
                      entry)


if __name__ == "__main__":
    unittest.main()

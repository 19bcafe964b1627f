"""The demo on a real installer engine: launch.exe runs the NSIS-built Setup.exe silently, the
application is installed with its uninstall entry, and c:\\csb.log holds the installer's log with
the marker at its head, written only after the installer's helper finished."""
import os
import shutil
import unittest

import demo_installer
import launcher
import prefix
import wine
from wine_test import WineTest

APP_FOLDER = "Program Files/Launch Demo App"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\LaunchDemoApp"


class NsisDemo(WineTest):
    def setUp(self):
        super().setUp()
        self.app_folder = wine.drive_c() / APP_FOLDER
        launcher.remove_marker()
        shutil.rmtree(self.app_folder, ignore_errors=True)
        for helper_file in self.temp_files("launch-demo-finish.tmp", demo_installer.HELPER_DONE):
            helper_file.unlink()
        prefix.set_version("winxp")

    def temp_files(self, *names):
        return [path for name in names
                for path in (wine.drive_c() / "users").glob("*/**/Temp/" + name)]

    def test_silent_install_leaves_the_application_its_entry_and_the_marked_log(self):
        folder = launcher.stage("nsis", setup=False)
        wine.place(os.environ["NSIS_SETUP_EXE"], folder / "Setup.exe")

        run = launcher.run_launch(folder / "launch.exe", ["-s"])

        self.assertEqual(run.code, 0)
        for name in ("demo-app.exe", "readme.txt", "uninstall.exe"):
            self.assertTrue((self.app_folder / name).is_file(), name)
        log = launcher.marker_file().read_bytes()
        self.assertEqual(log[:10], launcher.MARKER)
        self.assertIn(b"Registered the uninstall entry", log)
        self.assertTrue(log.endswith(b"Installer done\r\n"), log)

        helper_done = self.temp_files(demo_installer.HELPER_DONE)
        self.assertEqual(len(helper_done), 1, "the helper finished the last step")
        self.assertLess(helper_done[0].stat().st_mtime_ns,
                        launcher.marker_file().stat().st_mtime_ns)

        exported = wine.drive_c() / "uninstall-entry.reg"
        wine.run_checked(["reg", "export", UNINSTALL_KEY, exported, "/y"])
        entry = exported.read_bytes().decode("utf-16")
        self.assertIn('"DisplayName"="Launch Demo App"', entry)
        self.assertIn('"UninstallString"="\\"C:\\\\Program Files\\\\Launch Demo App\\\\uninstall.exe\\""',
                      entry)


if __name__ == "__main__":
    unittest.main()

"""launch.exe on a Windows whose ANSI code page is 932 (Japanese), where the trail byte of a
double-byte character can have the backslash's value."""
import unittest

import demo_installer
import launcher
import prefix
from wine_test import WineTest


class CodePage932(WineTest):
    # Wine's server must run in that locale too: the prefix's keep-alive program starts it so.
    prefix_settings = {"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"}
    # Both names hold a character whose trail byte in Shift-JIS is 0x5C, the backslash's value:
    # "ソ" is 83 5C and "表" is 95 5C.
    folder_name = "ソフト"
    program_name = "表.exe"

    def setUp(self):
        super().setUp()
        launcher.remove_marker()
        prefix.set_version("winxp", env=self.env)

    def test_launcher_with_a_shift_jis_name_in_a_shift_jis_folder_starts_its_installer(self):
        folder = launcher.stage(self.folder_name, launch_name=self.program_name)
        run = launcher.run_launch(folder / self.program_name, ["-s"], env=self.env)

        self.assertEqual(run.code, 0)
        log = (folder / demo_installer.SETUP_LOG).read_bytes().decode("cp932")
        self.assertIn('command line: "C:\\' + self.folder_name + '\\Setup.exe"' +
                      launcher.SILENT_SUFFIX, log.splitlines())
        self.assertIn("current directory: C:\\" + self.folder_name, log.splitlines())
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)


if __name__ == "__main__":
    unittest.main()

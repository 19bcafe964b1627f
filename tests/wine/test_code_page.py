"""launch.exe on a Windows whose ANSI code page is 932 (Japanese), where the trail byte of a
double-byte character can have the backslash's value."""
# prefix: LC_ALL=ja_JP.UTF-8 LANG=ja_JP.UTF-8
# (Wine's server must run in that locale too: the prefix's keep-alive program starts it so.)
import unittest

import winerun as w

JAPANESE = {"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"}


class CodePage932(w.WineTest):
    # Both names hold a character whose trail byte in Shift-JIS is 0x5C, the backslash's value:
    # "ソ" is 83 5C and "表" is 95 5C.
    folder_name = "ソフト"
    program_name = "表.exe"

    def setUp(self):
        w.remove_marker()
        w.set_version("winxp", env=w.wine_env(**JAPANESE))

    def test_launcher_with_a_shift_jis_name_in_a_shift_jis_folder_starts_its_installer(self):
        folder = w.stage(self.folder_name, launch_name=self.program_name)
        run = w.run_launch(folder / self.program_name, ["-s"], env=w.wine_env(**JAPANESE))

        self.assertEqual(run.code, 0)
        log = (folder / "setup-log.txt").read_bytes().decode("cp932")
        self.assertIn('command line: "C:\\' + self.folder_name + '\\Setup.exe"' + w.SILENT_SUFFIX,
                      log.splitlines())
        self.assertIn("current directory: C:\\" + self.folder_name, log.splitlines())
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)


if __name__ == "__main__":
    unittest.main()

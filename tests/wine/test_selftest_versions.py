"""launchcheck's self-test on every Windows version Wine offers: where the launcher is right,
every item passes, and a packager's c:\\csb.log comes back byte for byte. On 98 and Me, which
do not load launchcheck, it refuses and says why (Wine loads it under those settings)."""
import unittest

import launchcheck_runs as lc
import winerun as w
from test_matrix import versions_of_this_part


class SelfTestOnEveryVersion(w.WineTest):
    def test_every_item_passes_and_the_log_comes_back(self):
        for version in versions_of_this_part():
            with self.subTest(version=version):
                w.set_version(version)
                folder = lc.stage("selftest", w.LAUNCH_EXE)
                lc.put_packagers_log()
                report = w.DRIVE_C / "selftest-report.txt"
                report.unlink(missing_ok=True)

                run = w.run([folder / "launchcheck.exe", "selftest", "--report", report])

                if w.version_record()[0] < 5:
                    self.assertEqual(run.code, 2)
                    self.assertIn("launchcheck runs on Windows 2000 and later", run.stderr)
                    self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)
                    continue
                self.assertEqual(run.code, 0, run.stdout)
                found = lc.items(run)
                self.assertTrue(found, run.stdout)
                self.assertEqual(lc.failing(run), [])
                self.assertIn("PASS: the launcher does its job on this Windows", run.stdout)
                self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)
                self.assertIn("PASS  marker bytes", report.read_text("latin-1"))
                self.assertEqual(sorted(path.name for path in folder.iterdir()),
                                 ["launch.exe", "launchcheck.exe"], "nothing left beside it")


if __name__ == "__main__":
    unittest.main()

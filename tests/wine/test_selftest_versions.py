"""launchcheck's self-test on every Windows version Wine offers: where the launcher is right,
every item passes, and a packager's c:\\csb.log comes back byte for byte. On 98 and Me, which
do not load launchcheck, it refuses and says why (Wine loads it under those settings)."""
import os
import unittest

import launchcheck
import launcher
import prefix
import probes
import wine
from wine_test import WineTest


class SelfTestOnEveryVersion(WineTest):
    def test_every_item_passes_and_the_log_comes_back(self):
        for version in launcher.versions_of_this_part():
            with self.subTest(version=version):
                prefix.set_version(version)
                folder = launchcheck.stage("selftest", os.environ["LAUNCH_EXE"])
                launchcheck.put_packagers_log()
                report = wine.drive_c() / "selftest-report.txt"
                report.unlink(missing_ok=True)

                run = wine.run([folder / "launchcheck.exe", "selftest", "--report", report])

                record = probes.version_record()
                if record[0] < 5:
                    self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
                    self.assertIn("launchcheck runs on Windows 2000 and later", run.stderr)
                    launchcheck.assert_log_put_back(self)
                    continue
                self.assertEqual(run.code, launchcheck.EXIT_PASSED, run.stdout)
                found = launchcheck.items(run)
                self.assertTrue(found, run.stdout)
                self.assertEqual(launchcheck.failing(run), [])
                starts = launcher.os_kind(*record, wow64=False) in launcher.LAUNCHING_KINDS
                self.assertIn(launchcheck.PASSED if starts else launchcheck.PASSED_STARTING_NOTHING,
                              run.stdout.splitlines())
                launchcheck.assert_log_put_back(self)
                self.assertIn("PASS  marker bytes", report.read_text("latin-1"))
                self.assertEqual(sorted(path.name for path in folder.iterdir()),
                                 ["launch.exe", "launchcheck.exe"], "nothing left beside it")
                self.assertEqual(launchcheck.self_test_folders(), [])
                self.assertFalse((wine.drive_c() / launchcheck.JOURNAL).exists())


if __name__ == "__main__":
    unittest.main()

"""The tests' own evidence: a Wine run that goes wrong fails its test with what a maintainer needs
to begin, without a rerun: the exit code as Windows gave it, whole and named, what the program
and Wine printed, and what was still running in the prefix."""
import io
import os
import unittest

import wine
from wine_test import WineTest


class Evidence(unittest.TestCase):
    def test_a_crash_fails_with_its_code_its_output_and_what_still_runs(self):
        class CrashingProgram(WineTest):
            def test_program_ends_with_zero(self):
                program = wine.drive_c() / "crash.exe"
                wine.place(os.environ["CRASH"], program)
                self.assertEqual(wine.run([program]).code, 0)

        output = io.StringIO()
        result = unittest.TextTestRunner(stream=output).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(CrashingProgram))
        report = output.getvalue()

        self.assertEqual(len(result.failures), 1, report)
        self.assertIn("c0000005 STATUS_ACCESS_VIOLATION != 0", report, "the assertion itself")
        self.assertIn("exit code as Windows gave it: c0000005 STATUS_ACCESS_VIOLATION", report)
        self.assertIn("Unix exit status of the loader: 5", report)
        self.assertIn("| about to crash", report, "the program's own output")
        self.assertRegex(report, r"\| wine: Unhandled page fault", "Wine's report of the fault")
        self.assertIn(wine.KEEPALIVE, report, "the prefix's keep-alive still runs")


if __name__ == "__main__":
    unittest.main()

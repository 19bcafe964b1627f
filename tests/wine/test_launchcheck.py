"""launchcheck.exe against launchers with a planted fault, its trace against what Wine reports
of the same run, and what it does when it cannot run: each fault fails its own item with its
evidence, and a packager's c:\\csb.log comes back byte for byte in every case."""
import os
import unittest
from pathlib import Path

import launchcheck_runs as lc
import winerun as w

EXIT_CANNOT_START = 3


class PlantedFaults(w.WineTest):
    def setUp(self):
        w.set_version("winxp")

    def test_each_fault_fails_its_own_item(self):
        for fault, failing in lc.FAULTS.items():
            with self.subTest(fault=fault):
                run = lc.self_test("faulty", os.environ["PLANTED_FAULTS"],
                                   env=w.wine_env(LAUNCH_PLANTED_FAULT=fault))

                self.assertEqual(run.code, 1, run.stdout)
                self.assertEqual(lc.failing(run), failing, run.stdout)
                self.assertIn("FAIL: %d of %d items failed" % (len(failing), len(lc.items(run))),
                              run.stdout)
                self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)

    def test_a_crash_is_in_the_evidence_and_the_report(self):
        folder = lc.stage("faulty", os.environ["PLANTED_FAULTS"])
        report = w.DRIVE_C / "crash-report.txt"
        run = w.run([folder / "launchcheck.exe", "selftest", "--report", report],
                    env=w.wine_env(LAUNCH_PLANTED_FAULT="crash"))
        self.assertIn("c0000005 STATUS_ACCESS_VIOLATION at 0x", lc.items(run)["exit code"][1])
        self.assertIn("second-chance exception c0000005", report.read_text("latin-1"))


class Trace(w.WineTest):
    def setUp(self):
        w.set_version("winxp")
        w.remove_marker()

    def test_the_trace_has_the_lines_wine_reports_and_the_exit_code(self):
        folder = lc.stage("traced", w.LAUNCH_EXE)
        w.place(w.SETUP_EXE, folder / "Setup.exe")
        log = w.DRIVE_C / "trace.log"
        log.unlink(missing_ok=True)

        run = w.run([folder / "launchcheck.exe", "trace", "--log", log, "--",
                     folder / "launch.exe", "-s"], env=w.debug_output_env())

        self.assertEqual(run.code, 0)
        self.assertTrue(run.debug_lines, "Wine reported the launcher's lines")
        self.assertEqual(lc.trace_lines(run), run.debug_lines)
        logged = log.read_bytes().decode("latin-1")
        self.assertIn("\r\ncommand line: %s -s\r\n" % w.windows_path(folder / "launch.exe"), logged)
        self.assertIn("launch: marker written: 10 bytes", logged)
        self.assertTrue(logged.endswith("the launcher ended with exit code 0\r\n"), logged)
        self.assertEqual(w.MARKER_FILE.read_bytes(), w.MARKER)

    def test_a_crash_is_told_and_ends_with_its_code(self):
        folder = lc.stage("traced", os.environ["PLANTED_FAULTS"])
        run = w.run([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe", "-s"],
                    env=w.wine_env(LAUNCH_PLANTED_FAULT="crash"))
        self.assertEqual(run.code, 0xC0000005)
        self.assertIn("first-chance exception c0000005 STATUS_ACCESS_VIOLATION at 0x", run.stdout)
        self.assertIn("second-chance exception c0000005 STATUS_ACCESS_VIOLATION", run.stdout)

    def test_a_launcher_that_cannot_start_is_told_with_its_error(self):
        folder = lc.stage("traced")
        (folder / "not-a-program.exe").write_bytes(b"plain text, not a program")
        for launcher, error in [("missing.exe", "Windows error 2"),
                                ("not-a-program.exe", "Windows error 193")]:
            with self.subTest(launcher=launcher):
                run = w.run([folder / "launchcheck.exe", "trace", "--", folder / launcher])
                self.assertEqual(run.code, EXIT_CANNOT_START)
                self.assertIn(error, run.stderr)


class Interrupted(w.WineTest):
    def setUp(self):
        w.set_version("winxp")

    def test_an_interrupted_self_test_ends_its_run_and_puts_everything_back(self):
        folder = lc.stage("interrupted", w.LAUNCH_EXE)
        lc.put_packagers_log()
        check = w.start([folder / "launchcheck.exe", "selftest"])
        # Once the stand-in installer has started, the launcher waits for its helper.
        w.wait_until(lambda: [work for work in lc.self_test_folders()
                              if w.setup_process_ids(work)], "the stand-in installer to start")
        lc.interrupt("launchcheck.exe selftest")

        run = check.wait()

        self.assertEqual(run.code, 2)
        self.assertIn("it was stopped before the launcher ended", run.stderr)
        self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)
        self.assertEqual(lc.self_test_folders(), [], "its folder is removed")
        # A process Windows has just ended may still be on its way out of the process table.
        w.wait_until(lambda: not [command for _, command in w.prefix_processes()
                                  if "launch.exe" in command or "setup" in command],
                     "nothing of the self-test's run to be left running")

    def test_a_stopped_trace_leaves_the_launcher_to_finish(self):
        folder = lc.stage("stopped", w.LAUNCH_EXE)
        w.place(w.SETUP_EXE, folder / "Setup.exe")
        (folder / "chain.txt").write_text("3000")
        w.remove_marker()
        trace = w.start([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe", "-s"])
        w.wait_until(lambda: b"pass 1: waiting for" in Path(trace.output.name).read_bytes(),
                     "the launcher to wait for the helper")
        lc.interrupt("launchcheck.exe trace")

        run = trace.wait()

        self.assertEqual(run.code, 4)
        self.assertIn("trace stopped: the launcher goes on alone", run.stdout)
        # The launcher was let go in the middle of its wait: it finishes its job alone.
        w.wait_until(lambda: w.MARKER_FILE.exists() and w.MARKER_FILE.read_bytes() == w.MARKER,
                     "the launcher to write its marker")
        w.assert_marker_after_helpers(self, [folder], w.FINAL_PAUSE_S + w.PASS_S + 1.5)


class CannotRun(w.WineTest):
    def setUp(self):
        w.set_version("winxp")

    def test_refuses_while_an_installer_runs_and_names_it(self):
        other = w.stage("installing", setup=False)
        w.place(w.SETUP_EXE, other / "setup.exe")
        release = other / "release.txt"
        installing = w.start([other / "setup.exe", "--until", release])
        self.addCleanup(installing.wait)
        self.addCleanup(release.write_text, "")
        pid = w.wait_for_setup_record(other)[0]
        folder = lc.stage("refusing", w.LAUNCH_EXE)
        lc.put_packagers_log()

        run = w.run([folder / "launchcheck.exe", "selftest"])

        self.assertEqual(run.code, 2)
        self.assertIn("setup.exe (pid %d)" % pid, run.stderr)
        self.assertEqual(w.MARKER_FILE.read_bytes(), lc.PACKAGERS_LOG)

    def test_says_when_there_is_no_launcher(self):
        folder = lc.stage("alone")
        (folder / "launch.exe").unlink()
        run = w.run([folder / "launchcheck.exe", "selftest"])
        self.assertEqual(run.code, 2)
        self.assertIn("there is no launcher to read", run.stderr)


if __name__ == "__main__":
    unittest.main()

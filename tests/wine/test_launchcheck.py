"""launchcheck.exe against launchers with a planted fault, its trace against what Wine reports
of the same run, and what it does when it cannot run or is used wrongly: each fault fails its own
item with its evidence, each cause and each wrong command line is told on a line of its own with
its exit code, and a packager's c:\\csb.log comes back byte for byte in every case."""
import hashlib
import os
import unittest

import demo_installer
import evidence
import launchcheck
import launcher
import prefix
import wine
from wine_test import WineTest


class PlantedFaults(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_each_fault_fails_its_own_item(self):
        for fault, failing in launchcheck.FAULTS.items():
            with self.subTest(fault=fault):
                run = launchcheck.self_test("faulty", launchcheck.planted_launcher(),
                                            env=launchcheck.planted(fault))

                self.assertEqual(run.code, launchcheck.EXIT_FAILED, run.stdout)
                self.assertEqual(launchcheck.failing(run), failing, run.stdout)
                self.assertIn("FAIL: %d of %d items failed"
                              % (len(failing), len(launchcheck.items(run))), run.stdout)
                launchcheck.assert_log_put_back(self)

    def test_a_program_that_is_no_launcher_gets_the_evidence_of_what_happened(self):
        run = launchcheck.self_test("faulty", launchcheck.planted_launcher(),
                                    env=launchcheck.planted(launchcheck.MUTE))

        self.assertEqual(run.code, launchcheck.EXIT_FAILED, run.stdout)
        found = launchcheck.items(run)
        self.assertIn("the launcher told no version", found["version"][1])
        self.assertEqual(found["marker time"][1], "no marker: the run did not write c:\\csb.log")
        launchcheck.assert_log_put_back(self)

    def test_a_crash_is_in_the_evidence_and_the_report(self):
        folder = launchcheck.stage("faulty", launchcheck.planted_launcher())
        report = wine.drive_c() / "crash-report.txt"
        run = wine.run([folder / "launchcheck.exe", "selftest", "--report", report],
                       launchcheck.planted("crash"))
        self.assertIn("c0000005 STATUS_ACCESS_VIOLATION at 0x",
                      launchcheck.items(run)["exit code"][1])
        self.assertIn("second-chance exception c0000005", report.read_text("latin-1"))


class Trace(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")
        launcher.remove_marker()

    def test_the_trace_has_the_lines_wine_reports_and_the_exit_code(self):
        folder = launchcheck.stage("traced", os.environ["LAUNCH_EXE"])
        wine.place(os.environ["SETUP_EXE"], folder / "Setup.exe")
        log = wine.drive_c() / "trace.log"
        log.unlink(missing_ok=True)

        run = wine.run([folder / "launchcheck.exe", "trace", "--log", log, "--",
                        folder / "launch.exe", "-s"], wine.debug_output_env())

        self.assertEqual(run.code, 0)
        self.assertTrue(launcher.debug_lines(run), "Wine reported the launcher's lines")
        self.assertEqual(launchcheck.trace_lines(run), launcher.debug_lines(run))
        logged = log.read_bytes().decode("latin-1")
        self.assertIn("\r\ncommand line: %s -s\r\n" % wine.windows_path(folder / "launch.exe"),
                      logged)
        self.assertIn(launcher.DEBUG_PREFIX + "marker written: 10 bytes", logged)
        self.assertTrue(logged.endswith("\r\ntrace ended: the launcher ended with exit code 0\r\n"),
                        logged)
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)

    def test_the_launcher_is_the_current_folders_and_that_is_the_one_logged(self):
        # The deployment job's folder holds its launch.exe; the one beside launchcheck is another
        # program, which Windows would find first by the bare name.
        job = launcher.stage("job")
        tools = launchcheck.stage("tools", launchcheck.planted_launcher())
        log = wine.drive_c() / "trace.log"
        log.unlink(missing_ok=True)

        run = wine.run([tools / "launchcheck.exe", "trace", "--log", log, "--", "launch.exe", "-s"],
                       current_folder=job)

        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(demo_installer.command_lines(job),
                         [launcher.installer_command_line(job, ["-s"])], "the job's launcher ran")
        logged = log.read_bytes().decode("latin-1")
        digest = hashlib.sha256((job / "launch.exe").read_bytes()).hexdigest()
        self.assertIn("\r\nlauncher: %s, version %s.0, SHA-256 %s\r\n" % (
            wine.windows_path(job / "launch.exe"), os.environ["LAUNCH_VERSION"], digest), logged)

    def test_a_crash_is_told_and_ends_with_its_code(self):
        folder = launchcheck.stage("traced", launchcheck.planted_launcher())
        run = wine.run([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe", "-s"],
                       launchcheck.planted("crash"))
        self.assertEqual(run.code, 0xC0000005)
        self.assertIn("first-chance exception c0000005 STATUS_ACCESS_VIOLATION at 0x", run.stdout)
        self.assertIn("second-chance exception c0000005 STATUS_ACCESS_VIOLATION", run.stdout)

    def test_a_launcher_that_cannot_start_is_told_with_its_error(self):
        folder = launchcheck.stage("traced")
        (folder / "not-a-program.exe").write_bytes(b"plain text, not a program")
        for program, error in [("missing.exe", "Windows error 2"),
                               ("not-a-program.exe", "Windows error 193")]:
            with self.subTest(launcher=program):
                run = wine.run([folder / "launchcheck.exe", "trace", "--", folder / program])
                self.assertEqual(run.code, launchcheck.EXIT_CANNOT_START)
                self.assertIn(error, run.stderr)


class Interrupted(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_an_interrupted_self_test_ends_its_run_and_puts_everything_back(self):
        folder = launchcheck.stage("interrupted", os.environ["LAUNCH_EXE"])
        launchcheck.put_packagers_log()
        check = wine.start([folder / "launchcheck.exe", "selftest"])
        # Once the stand-in installer has started, the launcher waits for its helper.
        wine.wait_until(lambda: [run for run in launchcheck.silent_runs()
                                 if demo_installer.process_ids(run)],
                        "the stand-in installer to start")
        launchcheck.interrupt("launchcheck.exe selftest")

        run = check.wait()

        self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
        self.assertIn("it was stopped before the launcher ended", run.stderr)
        launchcheck.assert_log_put_back(self)
        self.assertEqual(launchcheck.self_test_folders(), [], "its folder is removed")
        # A process Windows has just ended may still be on its way out of the process table.
        wine.wait_until(lambda: not launchcheck.run_processes(),
                        "nothing of the self-test's run to be left running")

    def test_a_killed_trace_leaves_a_log_that_reads_as_cut_off(self):
        launcher.remove_marker()
        folder = launchcheck.stage("cut", os.environ["LAUNCH_EXE"])
        wine.place(os.environ["SETUP_EXE"], folder / "Setup.exe")
        demo_installer.make_chain(folder, launcher.SHORT_CHAIN_MS)
        log = wine.drive_c() / "cut.log"
        log.unlink(missing_ok=True)
        trace = wine.start([folder / "launchcheck.exe", "trace", "--log", log, "--",
                            folder / "launch.exe", "-s"])
        wine.wait_until(lambda: log.exists() and b"pass 1: waiting for" in log.read_bytes(),
                        "the wait's line in the log, as it came")
        launchcheck.kill("launchcheck.exe trace")
        trace.wait()
        # The launcher it traced goes on alone, as the deployment must, to its marker.
        wine.wait_until(lambda: not launchcheck.processes_of("cut\\launch.exe"),
                        "the traced launcher to finish alone")
        self.assertEqual(launcher.marker_file().read_bytes(), launcher.MARKER)

        logged = log.read_bytes().decode("latin-1")
        self.assertIn("A complete trace ends with a line that begins \"trace ended: \"", logged)
        self.assertTrue(logged.endswith("\r\n"), logged)
        self.assertEqual(logged.count("trace ended: "), 1, "only the header names the end")

    def test_a_stopped_trace_leaves_the_launcher_to_finish(self):
        folder = launchcheck.stage("stopped", os.environ["LAUNCH_EXE"])
        wine.place(os.environ["SETUP_EXE"], folder / "Setup.exe")
        demo_installer.make_chain(folder, launcher.SHORT_CHAIN_MS)
        launcher.remove_marker()
        trace = wine.start([folder / "launchcheck.exe", "trace", "--", folder / "launch.exe",
                            "-s"])
        wine.wait_until(lambda: "pass 1: waiting for" in trace.printed()[0],
                        "the launcher to wait for the helper")
        launchcheck.interrupt("launchcheck.exe trace")

        run = trace.wait()

        self.assertEqual(run.code, launchcheck.EXIT_TRACE_STOPPED)
        self.assertIn("trace stopped: the launcher goes on alone", run.stdout)
        # The launcher was let go in the middle of its wait: it finishes its job alone.
        wine.wait_until(lambda: launcher.marker_file().exists() and
                        launcher.marker_file().read_bytes() == launcher.MARKER,
                        "the launcher to write its marker")
        launcher.assert_marker_after_helpers(self, [folder])


class CannotRun(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_refuses_while_an_installer_runs_and_names_it(self):
        other = launcher.stage("installing", setup=False)
        wine.place(os.environ["SETUP_EXE"], other / "setup.exe")
        installing, pid, release = demo_installer.start_held(other, "setup.exe", done=False)
        self.addCleanup(installing.wait)
        self.addCleanup(release)
        folder = launchcheck.stage("refusing", os.environ["LAUNCH_EXE"])
        launchcheck.put_packagers_log()

        run = wine.run([folder / "launchcheck.exe", "selftest"])

        self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
        self.assertIn("setup.exe (pid %d)" % pid, run.stderr)
        launchcheck.assert_log_put_back(self)

    def test_refuses_from_a_prompt_that_is_not_elevated(self):
        """On Vista and later, from a limited token, as a prompt that is not elevated has (Wine's
        administrator's token has one linked to it, as Windows' has), before it touches
        anything."""
        prefix.set_version("win7")
        folder = launchcheck.stage("limited", os.environ["LAUNCH_EXE"])
        launchcheck.put_packagers_log()

        run = wine.run([folder / "launchcheck.exe", "selftest"],
                       wine.wine_env(LAUNCH_LIMITED_TOKEN="1"))

        self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK, run.stdout + run.stderr)
        self.assertIn("this prompt is not elevated: run launchcheck from an elevated command "
                      "prompt (Run as administrator)", run.stderr)
        launchcheck.assert_log_put_back(self)
        self.assertEqual(launchcheck.self_test_folders(), [])

    def test_says_when_there_is_no_launcher(self):
        folder = launchcheck.stage("alone")
        run = wine.run([folder / "launchcheck.exe", "selftest"])
        self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
        self.assertIn("there is no launcher to read", run.stderr)

    def test_names_each_cause_that_keeps_the_launcher_from_its_marker(self):
        folder = launchcheck.stage("causes", os.environ["LAUNCH_EXE"])
        log = launcher.marker_file()
        holder = wine.drive_c() / "hold_file.exe"
        wine.place(os.environ["HOLD_FILE"], holder)
        held, release = wine.drive_c() / "csb.log.held", wine.drive_c() / "csb.log.release"

        def held_by_a_logger():
            log.write_bytes(launchcheck.PACKAGERS_LOG)
            held.unlink(missing_ok=True)
            release.unlink(missing_ok=True)
            process = wine.start([holder, release, "C:\\csb.log", "read"])
            wine.wait_until(held.exists, "the file to be held")
            return lambda: (release.write_text(""), process.wait())

        def read_only():
            log.write_bytes(launchcheck.PACKAGERS_LOG)
            log.chmod(0o444)
            return lambda: log.chmod(0o644)

        def folder_there():
            log.mkdir()
            return log.rmdir

        for arrange, says in [
                (folder_there, "c:\\csb.log is a folder: the launcher writes its marker only into "
                               "a plain file"),
                (read_only, "c:\\csb.log is read-only: the launcher could not open it"),
                (held_by_a_logger, "c:\\csb.log is held open by another program (Windows error "
                                   "32: ")]:
            with self.subTest(cause=says.split(": ")[0]):
                launcher.remove_marker()
                undo = arrange()
                before = log.read_bytes() if log.is_file() else None

                run = wine.run([folder / "launchcheck.exe", "selftest"])

                undo()
                self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
                told = [line for line in run.stderr.splitlines() if "could not run" in line]
                self.assertEqual(len(told), 1, run.stderr)
                self.assertTrue(told[0].startswith("launchcheck: the self-test could not run: " +
                                                   says), told[0])
                self.assertIn("and still end with exit code 0", run.stderr)
                if before is not None:
                    self.assertEqual(log.read_bytes(), before)
                self.assertEqual(launchcheck.self_test_folders(), [])

    def test_a_report_that_cannot_be_written_stops_it_before_it_touches_anything(self):
        folder = launchcheck.stage("report", os.environ["LAUNCH_EXE"])
        launchcheck.put_packagers_log()

        run = wine.run([folder / "launchcheck.exe", "selftest", "--report",
                        "C:\\no-such-folder\\report.txt"])

        self.assertEqual(run.code, launchcheck.EXIT_CANNOT_CHECK)
        # The code, then Windows' own text for it.
        self.assertIn("the report cannot be written to C:\\no-such-folder\\report.txt (Windows "
                      "error 3: ", run.stderr)
        launchcheck.assert_log_put_back(self)


class WrongCommandLine(WineTest):
    def test_each_is_told_what_to_do_with_exit_code_5(self):
        folder = launchcheck.stage("usage")
        for arguments, says in [(["trace", "launch.exe", "-s"], "put -- before the launcher's "
                                                                "command line"),
                                (["trace", "--log"], "--log needs a file name"),
                                (["selftest", "--report"], "--report needs a file name"),
                                (["check"], "there is no command check")]:
            with self.subTest(arguments=arguments):
                run = wine.run([folder / "launchcheck.exe", *arguments])
                self.assertEqual(run.code, launchcheck.EXIT_USAGE)
                told = launchcheck.errors(run)
                self.assertTrue(told and told[0].startswith("launchcheck: " + says), run.stderr)


if __name__ == "__main__":
    unittest.main()

"""launchcheck killed, as End task, a deployment job's time-out or a shutdown kills it, at each phase
of a self-test, with c:\\csb.log absent and present with an old time: the next start of
launchcheck, whatever its command, finds the machine as the killed one found it (the file's bytes
and time, or no file), nothing of the killed run running, no folder and no record of it."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class KilledAtEachPhase(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_the_next_start_finds_the_machine_as_the_killed_one_found_it(self):
        for phase in launchcheck.PHASES:
            for previous in (None, launchcheck.PACKAGERS_LOG):
                with self.subTest(phase=phase, log="none" if previous is None else "present"):
                    launchcheck.kill_at(self, phase, previous)


if __name__ == "__main__":
    unittest.main()

"""Records launchcheck did not make, and records that name what is not their run's, planted where
any user may plant them on 2000 and XP: each start of launchcheck (here --help, as a deployment
job's trace would be) turns against nothing: no program outside the run's folder is ended, no file
outside it goes, c:\\csb.log is written only from a record of launchcheck's own, and one line says
what was found. The simulation holds the same table (tests/unit/journal_test.cpp), with owners
Wine does not keep."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest


class HostileRecords(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_a_record_turns_launchcheck_against_nothing(self):
        for row in launchcheck.HOSTILE_RECORDS:
            with self.subTest(record=row[0]):
                launchcheck.assert_a_hostile_record_turns_launchcheck_against_nothing(self, row)


if __name__ == "__main__":
    unittest.main()

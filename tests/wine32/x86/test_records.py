"""The shipped 32-bit launchcheck.exe on 32-bit Windows, with records it did not make or that
name what is not their run's: a record others may write is acted on in no way, and a link in its
own run's folder is never followed. The 64-bit build runs the whole table
(tests/wine/test_launchcheck_records.py); through the emulator each row here costs several times
as much, and these two are the ones whose calls (the record's owner and access list, a link's
final path) the 32-bit program makes with its own structures."""
import unittest

import launchcheck
import prefix
from wine_test import WineTest

ROWS = ("one others may write", "a link in its own run's folder")


class HostileRecordsOn32BitWindows(WineTest):
    def setUp(self):
        super().setUp()
        prefix.set_version("winxp")

    def test_a_record_turns_launchcheck_against_nothing(self):
        for row in launchcheck.HOSTILE_RECORDS:
            if row[0] not in ROWS:
                continue
            with self.subTest(record=row[0]):
                launchcheck.assert_a_hostile_record_turns_launchcheck_against_nothing(self, row)


if __name__ == "__main__":
    unittest.main()

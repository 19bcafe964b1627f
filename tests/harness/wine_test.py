"""The base of every test of Wine runs: its prefix as its class declares it, its evidence with
every failure.

A test class says how its prefix must be made where a reader, and a subclass, sees it:

    class CodePage932(WineTest):
        prefix_settings = {"LC_ALL": "ja_JP.UTF-8", "LANG": "ja_JP.UTF-8"}

The test program makes its prefix once, before its first test (prefix.make_for_test); each test
finds the environment of its runs in self.env.
"""
import display
import evidence
import prefix
import wine


class WineTest(evidence.EvidenceTest):
    # The environment that the prefix's Wine server and keep-alive program start in, and that the
    # test's runs get (a locale, say): Wine's server keeps the locale it started with.
    prefix_settings = {}
    # Whether the test shows windows, on a virtual display of its own. The keep-alive program then
    # starts with the display: the first Wine program to need the desktop sets it up, and without
    # a display it would stay without one.
    shows_windows = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        prefix.make_for_test(cls.prefix_settings, keepalive=not cls.shows_windows)

    def setUp(self):
        super().setUp()
        if not self.shows_windows:
            self.env = wine.wine_env(**self.prefix_settings)
            return
        self.env = display.start(self, self.prefix_settings)
        prefix.start_keepalive(self.env)
        display.undecorated(self.env)

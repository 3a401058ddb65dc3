"""A case that changes std::cout's buffer, format or state (casework_fixture_ends)."""

from __future__ import annotations

import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.fixtures import ENDS_TAMPERING, ends_table_size
from casework_e2e.golden import Ended, json_report, junit_report, pretty_report, running, summary


class CoutTamperingTest(unittest.TestCase):
    """The report goes through a stream of the harness's own: a case that
    replaces std::cout's buffer, changes its number format and locale, or sets
    badbit changes nothing of it, in any format, with or without the parent."""

    def test_every_format(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")
        names = ENDS_TAMPERING + ["z_passes"]
        listed = ends_table_size()
        ended = [Ended(n, "ok", b"") for n in names]
        events = []
        for e in ended:
            events += [("started", e), ("ended", e)]
        filtered = listed - len(names)
        expected = {
            "pretty": pretty_report(len(names), ended, True, filtered=filtered),
            "terse": running(len(names)) + b"." * len(names) + summary(
                len(names), 0, 0, filtered, b"0.00"),
            "json": json_report(len(names), events, filtered),
            "junit": junit_report(len(names), ended),
        }
        for supervise in ("0", "1"):
            for form, stdout in expected.items():
                with self.subTest(supervise=supervise, format=form):
                    result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                               "--include-ignored", "--test-threads=1",
                                               "--exact"] + names,
                                 {**EXPERIMENTAL, **FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise})
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (stdout, b"", 0))

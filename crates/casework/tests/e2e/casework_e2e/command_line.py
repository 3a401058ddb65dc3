"""The fixture's command line: filters, selections and what they report."""

from __future__ import annotations

import re
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE
from casework_e2e.golden import BACKTRACE_NOTE, PASSING_ONLY, fixture_line, running, summary


class CommandLineTest(unittest.TestCase):
    """Selection of ignored and expected-failure cases, capture settings."""

    def run_fixture(self, args, env=None):
        return run(CONFIG.exe, ["--test-threads=1"] + args, {**FIXED_CLOCK, **(env or {})})

    def test_ignored_modes(self):
        ignored = ["ignored_plain", "ignored_with_reason"]
        table = [
            (["ignored"], b"".join(fixture_line(n, "ignored") for n in ignored), 0, 2),
            (["--include-ignored", "ignored"], b"".join(fixture_line(n) for n in ignored), 2, 0),
            (["--ignored"], b"".join(fixture_line(n) for n in ignored), 2, 0),
            (["--ignored", "plain"], fixture_line("ignored_plain"), 1, 0),
            (["--ignored", "digits"], b"", 0, 0),
            (["--bench", "--ignored"], b"".join(fixture_line(n, "ignored") for n in ignored), 0, 2),
        ]
        for args, body, passed, ignored_count in table:
            with self.subTest(args=args):
                result = self.run_fixture(args)
                n = passed + ignored_count
                expected = running(n) + body + summary(passed, 0, ignored_count,
                                                       FIXTURE_TABLE_SIZE - n, b"0.00")
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_exclude_expected_failures(self):
        result = self.run_fixture(["-X", "experimental", "--exclude-expected-failures",
                                   "should_fail", "digits"], EXPERIMENTAL)
        expected = (running(2) + fixture_line("digits_10") + fixture_line("digits_2") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_expected_failures_that_pass(self):
        result = self.run_fixture(["should_fail_no_text", "should_fail_text_matches"])
        expected = (running(2) + fixture_line("should_fail_no_text") +
                    fixture_line("should_fail_text_matches") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_capture_off(self):
        out = b"passing case writes to stdout\n"
        err = b"passing case writes to stderr\n"
        table = [
            (["--no-capture"], {}),
            (["--nocapture"], {}),
            ([], {"CASEWORK_NOCAPTURE": "1"}),
            ([], {"CASEWORK_NOCAPTURE": "yes"}),
            (["--show-output"], {"CASEWORK_NOCAPTURE": ""}),
        ]
        for args, env in table:
            with self.subTest(args=args, env=env):
                result = self.run_fixture(args + ["--exact", "prints_and_passes"], env)
                expected = (running(1) + b"test prints_and_passes ... " + out + b"ok\n" +
                            (b"\nsuccesses:\n\nsuccesses:\n    prints_and_passes\n"
                             if "--show-output" in args else b"") +
                            summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, err, 0))

    def test_capture_on(self):
        for env in ({}, {"CASEWORK_NOCAPTURE": "0"}):
            with self.subTest(env=env):
                result = self.run_fixture(["--show-output", "--exact", "prints_and_passes"], env)
                expected = (running(1) + fixture_line("prints_and_passes") +
                            b"\nsuccesses:\n\n---- prints_and_passes stdout ----\n"
                            b"passing case writes to stdout\npassing case writes to stderr\n"
                            b"\n\nsuccesses:\n    prints_and_passes\n" +
                            summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_shuffle_before_1970_stops_the_run(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--shuffle"],
                     {**EXPERIMENTAL, **FIXED_CLOCK, "FIXTURE_BEFORE_EPOCH": "1"})
        self.assertEqual((result.stdout, result.status), (b"", 101))
        lines = result.stderr.split(b"\n")
        self.assertRegex(lines[1] if len(lines) > 1 else b"",
                         rb"^thread 'main' \([0-9]+\) failed at .+:[0-9]+:[0-9]+:$")
        self.assertEqual([lines[0]] + lines[2:], [b"", b"Failed to get system time",
                                                   BACKTRACE_NOTE[:-1], b""])

    def test_shuffle_is_the_same_for_the_same_seed_and_selection(self):
        args = ["-X", "experimental", "--shuffle-seed", "12345"] + PASSING_ONLY
        first = self.run_fixture(args, EXPERIMENTAL)
        again = self.run_fixture(args, EXPERIMENTAL)
        from_setting = self.run_fixture(["-X", "experimental"] + PASSING_ONLY,
                                        {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "12345"})
        self.assertEqual(first.stdout, again.stdout)
        self.assertEqual(first.stdout, from_setting.stdout)
        self.assertTrue(first.stdout.startswith(b"\nrunning 22 tests (shuffle seed: 12345)\n"),
                        first.stdout)
        unshuffled = self.run_fixture(PASSING_ONLY)
        names = sorted(re.findall(rb"^test (\S+) \.\.\. ", first.stdout, re.M))
        self.assertEqual(names, re.findall(rb"^test (\S+) \.\.\. ", unshuffled.stdout, re.M))
        self.assertNotEqual(first.stdout, unshuffled.stdout.replace(
            b"running 22 tests\n", b"running 22 tests (shuffle seed: 12345)\n"))

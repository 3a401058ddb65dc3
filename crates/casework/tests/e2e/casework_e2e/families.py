"""Cases per row and per type, cases grouped by namespace, skip() and shared
fixtures."""

from __future__ import annotations

import os
import tempfile
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, FIXTURE_SOURCE, from_text_mode, host_path,
    platform_bytes, run)
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE, tc_line
from casework_e2e.golden import (
    failure_report, fixture_line, listed_names, running, summary, thread_number)


LABELS_SOURCE = "crates/casework/tests/e2e/fixture_labels.cpp"


def discovered(name: str, tc: str, line: int) -> bytes:
    path = platform_bytes(FIXTURE_SOURCE.encode(), json_text=True)
    return (b'{ "type": "test", "event": "discovered", "name": "%s", "ignore": false, '
            b'"ignore_message": "", "source_path": "%s", "start_line": %d, "start_col": 4, '
            b'"end_line": %d, "end_col": %d }\n' % (name.encode(), path, line, line, 4 + len(tc)))


class FamilyTest(unittest.TestCase):
    """A case per row and per type becomes one case per member, named NAME::LABEL;
    a TC() inside a namespace is named with its path. Each is listed, selected
    and reported like any other case, with the span of the name in its TC()."""

    def test_listing_gives_each_member_the_span_of_its_tc(self):
        rows = tc_line(FIXTURE_SOURCE, "row_counts_words")
        types = tc_line(FIXTURE_SOURCE, "typed_starts_empty")
        trim = tc_line(FIXTURE_SOURCE, "trim")
        result = run(CONFIG.exe, ["--list", "-X", "experimental", "--format=json",
                                  "row_counts_words", "typed_starts_empty", "text::"],
                     EXPERIMENTAL)
        expected = (b'{ "type": "suite", "event": "discovery" }\n' +
                    discovered("row_counts_words::two_words", "row_counts_words", rows) +
                    discovered("row_counts_words::wrong_count_fails", "row_counts_words", rows) +
                    discovered("text::trim", "trim", trim) +
                    discovered("typed_starts_empty::std::string", "typed_starts_empty", types) +
                    discovered("typed_starts_empty::std::vector<int>", "typed_starts_empty",
                               types) +
                    b'{ "type": "suite", "event": "completed", "tests": 5, "benchmarks": 0, '
                    b'"total": 5, "ignored": 0 }\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_filters_select_groups_and_members(self):
        table = [
            (["text::"], ["text::trim"]),
            (["row_counts_words::"], ["row_counts_words::two_words"]),
            (["--exact", "typed_starts_empty::std::vector<int>"],
             ["typed_starts_empty::std::vector<int>"]),
            (["typed_starts_empty", "--skip", "std::string"],
             ["typed_starts_empty::std::vector<int>"]),
            (["--exact", "row_counts_words", "trim"], []),
        ]
        for args, names in table:
            with self.subTest(args=args):
                self.assertEqual(listed_names(CONFIG.exe, ["--skip", "fails"] + args), names)
                result = run(CONFIG.exe, ["--test-threads=1", "--skip", "fails"] + args,
                             FIXED_CLOCK)
                expected = (running(len(names)) + b"".join(fixture_line(n) for n in names) +
                            summary(len(names), 0, 0, FIXTURE_TABLE_SIZE - len(names), b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_a_failing_row_is_reported_by_its_name(self):
        name = "row_counts_words::wrong_count_fails"
        result = run(CONFIG.exe, ["--exact", name], FIXED_CLOCK)
        report = failure_report(name, thread_number(result.stdout, name), FIXTURE_SOURCE,
                                "ROW_CHECK", "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 2")
        expected = (running(1) + fixture_line(name, "FAILED") +
                    b"\nfailures:\n\n---- " + name.encode() + b" stdout ----\n" + report +
                    b"\n\nfailures:\n    " + name.encode() + b"\n" +
                    summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def test_labels_that_start_up_refuses(self):
        source = host_path(LABELS_SOURCE).encode()

        def at(tc: str) -> bytes:
            return b"%s:%d" % (source, tc_line(LABELS_SOURCE, tc))

        expected = (b"error: rows 0, 1 of case `rows_by_function` at " + at("rows_by_function") +
                    b" have the same label `same`\n"
                    b"error: row 1 of case `rows_with_bad_names` at " + at("rows_with_bad_names") +
                    b" has an empty label\n"
                    b"error: row 5 of case `rows_with_bad_names` at " + at("rows_with_bad_names") +
                    b" has a control character in its label `clear \\u{1b}[2J`\n"
                    b"error: row 6 of case `rows_with_bad_names` at " + at("rows_with_bad_names") +
                    b" has a control character in its label `two\\nlines`\n"
                    b"error: row 7 of case `rows_with_bad_names` at " + at("rows_with_bad_names") +
                    b" has a control character in its label `tab\\t`\n"
                    b"error: rows 0, 2, 4 of case `rows_with_bad_names` at " +
                    at("rows_with_bad_names") + b" have the same label `first`\n"
                    b"error: types 0, 2 of case `types_twice` at " + at("types_twice") +
                    b" have the same label `int`\n")
        # Before anything else: no help, no listing, no run.
        for args in ([], ["--list"], ["--help"], ["rows_labelled_well"]):
            with self.subTest(args=args):
                result = run(CONFIG.labels, args)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (b"", expected, 101))


SKIP_REASON = b'needs a "network" <link> & more'


class SkipTest(unittest.TestCase):
    """skip() ends the body: the case counts as ignored, its reason beside it in
    every report (JSON, JUnit and the report file: the golden files)."""

    def test_pretty_terse_and_log_show_the_reason(self):
        name = b"skips_at_run_time"
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "skip.log")
            table = [
                ([], running(1) + b"test " + name + b" ... ignored, " + SKIP_REASON + b"\n"),
                (["-q"], running(1) + b"i\nskipped:\n    " + name + b": " + SKIP_REASON +
                 b"\n"),
                (["--logfile", log], b"warning: `--logfile` is deprecated" + running(1) +
                 b"test " + name + b" ... ignored, " + SKIP_REASON + b"\n"),
            ]
            for args, head in table:
                with self.subTest(args=args):
                    result = run(CONFIG.exe, ["--exact", "skips_at_run_time"] + args, FIXED_CLOCK)
                    expected = head + summary(0, 0, 1, FIXTURE_TABLE_SIZE - 1, b"0.00")
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(from_text_mode(f.read()),
                                 b"ignored: " + SKIP_REASON + b" " + name + b"\n")

    def test_a_skipped_case_is_counted_with_the_ignored_ones(self):
        result = run(CONFIG.exe, ["--test-threads=1", "skips", "ignored", "digits_2"],
                     FIXED_CLOCK)
        expected = (running(4) + fixture_line("digits_2") +
                    fixture_line("ignored_plain", "ignored") +
                    fixture_line("ignored_with_reason", "ignored") +
                    b"test skips_at_run_time ... ignored, " + SKIP_REASON + b"\n" +
                    summary(1, 0, 3, FIXTURE_TABLE_SIZE - 4, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))


class SharedFixtureTest(unittest.TestCase):
    """A shared fixture that cannot be built fails every case that asks for it,
    each at its own call, with the reason; one that builds serves its cases."""

    def test_every_case_that_asks_for_a_broken_fixture_fails(self):
        first, again = "shared_fixture_build_fails", "shared_fixture_build_fails_again"
        result = run(CONFIG.exe, ["--test-threads=1", "shared_fixture"], FIXED_CLOCK)
        message = b'the shared fixture Broken could not be built: no "disk"'
        reports = [
            failure_report(first, thread_number(result.stdout, first), FIXTURE_SOURCE,
                           f"TC({first})", "kBroken.get", message),
            failure_report(again, thread_number(result.stdout, again), FIXTURE_SOURCE,
                           f"TC({again})", "kBroken.get", message, first=False),
        ]
        expected = (running(3) + fixture_line(first, "FAILED") + fixture_line(again, "FAILED") +
                    fixture_line("shared_fixture_builds") + b"\nfailures:\n\n" +
                    b"---- " + first.encode() + b" stdout ----\n" + reports[0] + b"\n" +
                    b"---- " + again.encode() + b" stdout ----\n" + reports[1] + b"\n" +
                    b"\nfailures:\n    " + first.encode() + b"\n    " + again.encode() + b"\n" +
                    summary(1, 2, 0, FIXTURE_TABLE_SIZE - 3, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

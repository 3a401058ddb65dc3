"""github_ingest_tests run as its users run it: runs, filters, formats, listings,
the log file and the help."""

from __future__ import annotations

import os
import tempfile
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, Result, from_text_mode, host_path, run, run_on_full_device)
from casework_e2e.golden import (
    GOLDEN_DIR, check_json_lines, check_junit, golden_bytes, json_time, running, suite_time_of,
    summary)
from github_ingest_e2e.suite import (
    SUITE_FIRST, SUITE_SECOND, SUITE_SOURCE, skip_without_suite, suite_lines)


class SuiteTest(unittest.TestCase):
    """github_ingest_tests run as its users run it."""

    def setUp(self):
        skip_without_suite(self)

    def assert_report(self, result: Result, body: bytes, passed: int, filtered: int,
                      ignored: int = 0, n: int | None = None):
        n = passed + ignored if n is None else n
        expected = running(n) + body + summary(passed, 0, ignored, filtered,
                                               suite_time_of(result.stdout))
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.status, 0)

    def test_default_run(self):
        result = run(CONFIG.suite, [])
        # Parallel by default: the two lines come in completion order.
        first = suite_lines(SUITE_FIRST, SUITE_SECOND)
        second = suite_lines(SUITE_SECOND, SUITE_FIRST)
        body = second if result.stdout.startswith(running(2) + second) else first
        self.assert_report(result, body, 2, 0)

    def test_serial_run_is_in_table_order(self):
        for args, env in (["--test-threads=1"], {}), ([], {"CASEWORK_THREADS": "1"}):
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND), 2, 0)

    def test_selection(self):
        both = suite_lines(SUITE_FIRST, SUITE_SECOND)
        table = [
            (["github_ingest_tests"], suite_lines(SUITE_SECOND), 1),
            (["github_ingest"], both, 2),
            (["--exact", "github_ingest"], b"", 0),
            (["--exact", SUITE_FIRST], suite_lines(SUITE_FIRST), 1),
            ([SUITE_SECOND, "--exact", SUITE_FIRST], both, 2),
            (["no_such_case"], b"", 0),
            (["computes", "mapping"], both, 2),
            (["github", "--skip", "computes"], suite_lines(SUITE_FIRST), 1),
            (["--skip", "mapping", "--skip", "computes"], b"", 0),
            (["--skip", "github_ingest_tests", "--exact"], both, 2),
            (["GITHUB"], b"", 0),
            (["--ignored"], b"", 0),
            (["--include-ignored"], both, 2),
            (["--", "--list"], b"", 0),
            (["-"], b"", 0),
            (["--bench", "--test"], both, 2),
            (["--test"], both, 2),
        ]
        for args, body, passed in table:
            with self.subTest(args=args):
                result = run(CONFIG.suite, ["--test-threads=1"] + args)
                self.assert_report(result, body, passed, 2 - passed)

    def test_bench_without_test_reports_every_case_ignored(self):
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                result = run(CONFIG.suite, ["--bench", "--test-threads", threads])
                self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND,
                                                       word=b"ignored"), 0, 0, ignored=2)

    def test_terse(self):
        for args in (["-q"], ["--q"], ["--quiet"], ["--format=terse"], ["--format", "terse"]):
            with self.subTest(args=args):
                result = run(CONFIG.suite, args)
                self.assertEqual(result.stdout, running(2) + b".." +
                                 summary(2, 0, 0, 0, suite_time_of(result.stdout)))
                self.assertEqual((result.stderr, result.status), (b"", 0))

    def test_q_with_format_pretty_is_pretty(self):
        result = run(CONFIG.suite, ["-q", "--format", "pretty", "--test-threads=1"])
        self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND), 2, 0)

    def test_listing(self):
        lines = (SUITE_FIRST + ": test\n" + SUITE_SECOND + ": test\n").encode()
        table = [
            (["--list"], {}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list", "computes"], {}, SUITE_SECOND.encode() + b": test\n\n1 test, 0 benchmarks\n"),
            (["--list", "--ignored"], {}, b"0 tests, 0 benchmarks\n"),
            (["--list", "-q"], {}, lines),
            (["--list", "--format=terse"], {}, lines),
            (["--list", "-Xexperimental", "--format=junit"], EXPERIMENTAL,
             lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list", "--color=always"], {}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list"], {"CASEWORK_THREADS": "abc"}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list"], {"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "x"},
             lines + b"\n2 tests, 0 benchmarks\n"),
        ]
        for args, env, expected in table:
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_json_listing(self):
        result = run(CONFIG.suite, ["--list", "-X", "experimental", "--format", "json"],
                     EXPERIMENTAL)
        path = host_path(SUITE_SOURCE).replace("\\", "\\\\")
        expected = (
            '{ "type": "suite", "event": "discovery" }\n'
            f'{{ "type": "test", "event": "discovered", "name": "{SUITE_FIRST}", '
            f'"ignore": false, "ignore_message": "", "source_path": "{path}", '
            '"start_line": 8, "start_col": 4, "end_line": 8, "end_col": 63 }\n'
            f'{{ "type": "test", "event": "discovered", "name": "{SUITE_SECOND}", '
            f'"ignore": false, "ignore_message": "", "source_path": "{path}", '
            '"start_line": 50, "start_col": 4, "end_line": 50, "end_col": 67 }\n'
            '{ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, '
            '"total": 2, "ignored": 0 }\n').encode()
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
        check_json_lines(self, result.stdout)

    def test_json_run(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--format=json", "--test-threads=1"],
                     EXPERIMENTAL)
        check_json_lines(self, result.stdout)
        exec_time = json_time(result.stdout.rstrip(b"\n").rsplit(b"\n", 1)[-1])
        expected = (
            b'{ "type": "suite", "event": "started", "test_count": 2 }\n'
            b'{ "type": "test", "event": "started", "name": "' + SUITE_FIRST.encode() + b'" }\n'
            b'{ "type": "test", "name": "' + SUITE_FIRST.encode() + b'", "event": "ok" }\n'
            b'{ "type": "test", "event": "started", "name": "' + SUITE_SECOND.encode() + b'" }\n'
            b'{ "type": "test", "name": "' + SUITE_SECOND.encode() + b'", "event": "ok" }\n'
            b'{ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, '
            b'"measured": 0, "filtered_out": 0, "exec_time": ' + exec_time + b' }\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_junit_run(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--format=junit", "--test-threads=1"],
                     EXPERIMENTAL)
        expected = (
            b'<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            b'package="test" id="0" errors="0" failures="0" tests="2" skipped="0" >'
            b'<testcase classname="integration" name="' + SUITE_FIRST.encode() +
            b'" time="0"/><testcase classname="integration" name="' + SUITE_SECOND.encode() +
            b'" time="0"/><system-out/><system-err/></testsuite></testsuites>\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
        check_junit(self, result.stdout)

    def test_logfile(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "run.log")
            with open(log, "wb") as f:
                f.write(b"old contents that must go\n" * 10)
            result = run(CONFIG.suite, ["--test-threads=1", "--logfile", log])
            expected = (b"warning: `--logfile` is deprecated" + running(2)
                        + suite_lines(SUITE_FIRST, SUITE_SECOND)
                        + summary(2, 0, 0, 0, suite_time_of(result.stdout)))
            self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(from_text_mode(f.read()), b"ok " + SUITE_FIRST.encode() + b"\nok " +
                                 SUITE_SECOND.encode() + b"\n")

    def test_logfile_that_cannot_be_created_is_an_output_error(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "no_such_dir", "run.log")
            for args in (["--logfile", log], ["--list", "--logfile", log]):
                with self.subTest(args=args):
                    result = run(CONFIG.suite, args)
                    self.assertEqual(result.status, 101)
                    self.assertTrue(result.stderr.startswith(
                        b"error: io error when listing tests: "), result.stderr)
                    self.assertTrue(result.stderr.endswith(b"\n"))
                    self.assertGreater(len(result.stderr),
                                       len(b"error: io error when listing tests: \n"))

    def test_report_that_cannot_be_written_is_an_output_error(self):
        if CONFIG.windows or not os.path.exists("/dev/full"):
            self.skipTest("needs /dev/full")
        for args in ([], ["--list"], ["-q"], ["--list", "--format=terse"]):
            with self.subTest(args=args):
                result = run_on_full_device(CONFIG.suite, args)
                self.assertEqual((result.stderr, result.status),
                                 (b"error: io error when listing tests: " +
                                  os.strerror(28).encode() + b"\n", 101))

    def test_help(self):
        expected = golden_bytes(GOLDEN_DIR / "help.out", program=CONFIG.suite)
        for args in (["--help"], ["-h"], ["-qh"], ["--help", "--color", "bogus"],
                     ["--list", "--help", "--test-threads=0"]):
            with self.subTest(args=args):
                result = run(CONFIG.suite, args, {"CASEWORK_THREADS": "abc"})
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

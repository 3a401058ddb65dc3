"""Report behaviour that the golden files cannot show: parallel runs, times,
failure reports, wide tables, and the reports' line breaks on Windows."""

from __future__ import annotations

import os
import re
import select
import tempfile
import time
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, FIXTURE_SOURCE, MANY_SOURCE, from_text_mode, limit,
    platform_bytes, run, start, terminfo_colours)
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE
from casework_e2e.golden import (
    check_json_lines, check_junit, failure_report, fixture_line, json_time, running,
    suite_time_of, summary, thread_number, usage_error)


def many_failure_report(number: bytes) -> bytes:
    return failure_report("wrap_150_fails", number, MANY_SOURCE, "WRAP_FAILURE_CHECK",
                          "casework::check", b"wrap failure")


MANY_TABLE_SIZE = 32 + 252


class ReportTest(unittest.TestCase):

    def test_capture_of_parallel_printing_cases(self):
        result = run(CONFIG.many, ["--test-threads=8", "--show-output", "print_"])
        order = [n.decode() for n in re.findall(rb"^test (print_[0-9]{2}) \.\.\. ok$",
                                                result.stdout, re.M)]
        names = [f"print_{i:02d}" for i in range(32)]
        self.assertEqual(sorted(order), names, result.stdout)

        def block(name: str) -> bytes:
            return b"".join(f"{name} out {k}\n{name} err {k}\n".encode() for k in range(40))

        expected = (running(32) + b"".join(fixture_line(n) for n in order) +
                    b"\nsuccesses:\n\n" +
                    b"".join(b"---- " + n.encode() + b" stdout ----\n" + block(n) + b"\n"
                             for n in order) +
                    b"\nsuccesses:\n" + b"".join(b"    " + n.encode() + b"\n" for n in names) +
                    summary(32, 0, 0, MANY_TABLE_SIZE - 32, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, expected)
        self.assertEqual((result.stderr, result.status), (b"", 0))

    def test_terse_wraps_after_87_marks(self):
        result = run(CONFIG.many, ["-q", "--test-threads=1", "wrap_"])
        total = 252
        marks = (b"." * 87 + b" 87/252\n" +          # wrap_000 .. wrap_086
                 b"." * 14 + b"i" + b"." * 50 +       # wrap_087 .. wrap_150
                 b" 152/252\n" + b"wrap_150_fails --- FAILED\n" +
                 b"." * 87 + b" 240/252\n" +          # wrap_151 .. wrap_237
                 b"." * 12)                          # wrap_238 .. wrap_249
        report = many_failure_report(thread_number(result.stdout, "wrap_150_fails"))
        expected = (running(total) + marks +
                    b"\nfailures:\n\n---- wrap_150_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    wrap_150_fails\n" +
                    summary(250, 1, 1, MANY_TABLE_SIZE - total, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_parallel_results_come_in_completion_order(self):
        result = run(CONFIG.exe, ["--test-threads=2", "--exact", "pauses_when_asked",
                                  "prints_and_passes"], {"FIXTURE_PAUSE_MS": "1000"})
        expected = (running(2) + fixture_line("prints_and_passes") +
                    fixture_line("pauses_when_asked") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_serial_run_shows_the_case_name_before_the_case_ends(self):
        proc = start(CONFIG.exe, ["--test-threads=1", "--exact", "pauses_when_asked"],
                     {"FIXTURE_PAUSE_MS": "1500"})
        head = running(1) + b"test pauses_when_asked ... "
        seen = b""
        try:
            deadline = time.monotonic() + limit(30)
            while len(seen) < len(head) and time.monotonic() < deadline:
                ready, _, _ = select.select([proc.stdout], [], [], 1)
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
            shown_at = time.monotonic()
            seen = from_text_mode(seen)
            self.assertEqual(seen, head, "the case line before its outcome")
            self.assertIsNone(proc.poll(), "the case is still running")
            rest, err = proc.communicate(timeout=limit(30))
            self.assertGreater(time.monotonic() - shown_at, 0.5)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        stdout = seen + from_text_mode(rest)
        err = from_text_mode(err)
        self.assertEqual(stdout, head + b"ok\n" + summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1,
                                                          suite_time_of(stdout)))
        self.assertEqual((err, proc.returncode), (b"", 0))

    def test_failing_case_reports_its_captured_output(self):
        result = run(CONFIG.exe, ["--test-threads=2", "--exact", "prints_both_and_fails",
                                  "digits_2"])
        number = thread_number(result.stdout, "prints_both_and_fails")
        report = failure_report("prints_both_and_fails", number, FIXTURE_SOURCE,
                                "PRINTS_BOTH_CHECK", "casework::eq",
                                b"assertion `left == right` failed\n  left: 1\n right: 2")
        lines = re.findall(rb"^test \S+ \.\.\. (?:ok|FAILED)\n", result.stdout, re.M)
        expected = (running(2) + b"".join(lines) +
                    b"\nfailures:\n\n---- prints_both_and_fails stdout ----\n"
                    b"out line 1\nerr line 1\nout line 2, no line break" + report + b"\n" +
                    b"\nfailures:\n    prints_both_and_fails\n" +
                    summary(1, 1, 0, FIXTURE_TABLE_SIZE - 2, suite_time_of(result.stdout)))
        self.assertEqual(sorted(lines), [b"test digits_2 ... ok\n",
                                         b"test prints_both_and_fails ... FAILED\n"])
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_ensure_time_fails_a_slow_case(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--ensure-time", "--test-threads=1",
                                  "sleeps_past_unit", "integration_passes"], EXPERIMENTAL)
        times = re.findall(rb" <([0-9]+\.[0-9]{3})s>\n", result.stdout)
        self.assertEqual(len(times), 3, result.stdout)
        self.assertLess(float(times[0]), 0.5)
        self.assertGreaterEqual(float(times[1]), 0.1)
        self.assertGreaterEqual(float(times[2]), 0.05)
        self.assertLess(float(times[2]), 0.1)
        expected = (running(3) +
                    b"test integration_passes ... ok <" + times[0] + b"s>\n"
                    b"test sleeps_past_unit_critical ... FAILED (time limit exceeded) <" +
                    times[1] + b"s>\n"
                    b"test sleeps_past_unit_warn ... ok <" + times[2] + b"s>\n"
                    b"\nfailures (time limit exceeded):\n"
                    b"\nfailures (time limit exceeded):\n    sleeps_past_unit_critical\n" +
                    summary(2, 1, 0, FIXTURE_TABLE_SIZE - 3, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def test_ensure_time_in_json_terse_and_junit(self):
        args = ["-X", "experimental", "--ensure-time", "--test-threads=1", "--exact",
                "sleeps_past_unit_critical"]
        json_run = run(CONFIG.exe, args + ["--format=json"], EXPERIMENTAL)
        events = check_json_lines(self, json_run.stdout)
        self.assertEqual(len(events), 4, json_run.stdout)
        lines = json_run.stdout.split(b"\n")
        case_time = json_time(lines[2]) if len(lines) > 3 else b""
        suite_time = json_time(lines[3]) if len(lines) > 3 else b""
        self.assertGreaterEqual(events[2].get("exec_time", 0), 0.1)
        self.assertEqual(json_run.stdout, (
            b'{ "type": "suite", "event": "started", "test_count": 1 }\n'
            b'{ "type": "test", "event": "started", "name": "sleeps_past_unit_critical" }\n'
            b'{ "type": "test", "name": "sleeps_past_unit_critical", "event": "failed", '
            b'"exec_time": ' + case_time + b', "reason": "time limit exceeded" }\n'
            b'{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, '
            b'"measured": 0, "filtered_out": %d, "exec_time": ' % (FIXTURE_TABLE_SIZE - 1) + suite_time + b' }\n'))
        self.assertEqual(json_run.status, 101)

        terse = run(CONFIG.exe, args + ["-q"], EXPERIMENTAL)
        self.assertEqual(terse.stdout, running(1) +
                         b"sleeps_past_unit_critical --- FAILED\n\nfailures:\n\nfailures:\n" +
                         summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, suite_time_of(terse.stdout)))
        self.assertEqual(terse.status, 101)

        junit = run(CONFIG.exe, args + ["--format=junit"], EXPERIMENTAL)
        m = re.search(rb'time="([0-9.]+)"', junit.stdout)
        case_time = m.group(1) if m else b"<no time>"
        self.assertEqual(junit.stdout, (
            b'<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            b'package="test" id="0" errors="0" failures="1" tests="1" skipped="0" >'
            b'<testcase classname="' + junit_classname(junit.stdout) + b'" '
            b'name="sleeps_past_unit_critical" time="' + case_time + b'">'
            b'<failure type="timeout"/></testcase><system-out/><system-err/></testsuite>'
            b'</testsuites>\n'))
        check_junit(self, junit.stdout)

    def test_fail_fast_serial(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--fail-fast", "--test-threads=1"],
                     {**EXPERIMENTAL, **FIXED_CLOCK})
        number = thread_number(result.stdout, "eq_count_fails")
        report = failure_report("eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                                "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 4")
        expected = (running(FIXTURE_TABLE_SIZE) + fixture_line("Capital_passes") +
                    fixture_line("digits_10") + fixture_line("digits_2") +
                    fixture_line("eq_count_fails", "FAILED") +
                    b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    eq_count_fails\n" + summary(3, 1, 0, 0, b"0.00"))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_fail_fast_does_not_wait_for_running_cases(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--fail-fast", "--test-threads=2",
                                  "--exact", "eq_count_fails", "pauses_when_asked",
                                  "prints_and_passes"],
                     {**EXPERIMENTAL, "FIXTURE_PAUSE_MS": "5000"})
        number = thread_number(result.stdout, "eq_count_fails")
        report = failure_report("eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                                "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 4")
        expected = (running(3) + fixture_line("eq_count_fails", "FAILED") +
                    b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    eq_count_fails\n" +
                    summary(0, 1, 0, FIXTURE_TABLE_SIZE - 3, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertLess(result.seconds, 4.0, "the run ends without waiting for the paused case")

    def test_colour_always_when_piped(self):
        args = ["--color=always", "--test-threads=1", "--exact", "digits_2",
                "eq_count_fails", "ignored_plain"]
        if CONFIG.windows:
            # Not a console: the standard ANSI sequences.
            terms = [(None, b"\x1b[32m", b"\x1b[31m", b"\x1b[33m", b"\x1b[0m")]
        else:
            terms = [("xterm-256color",) + terminfo_colours("xterm-256color"),
                     ("no-such-terminal", b"\x1b[32m", b"\x1b[31m", b"\x1b[33m", b"\x1b[0m")]
        for term, green, red, yellow, reset in terms:
            with self.subTest(term=term):
                env = {**FIXED_CLOCK}
                if term:
                    env["TERM"] = term
                result = run(CONFIG.exe, args, env)
                number = thread_number(result.stdout, "eq_count_fails")
                report = failure_report(
                    "eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                    "casework::eq", b"assertion `left == right` failed\n  left: 3\n right: 4")
                expected = (running(3) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                            b"test eq_count_fails ... " + red + b"FAILED" + reset + b"\n" +
                            b"test ignored_plain ... " + yellow + b"ignored" + reset + b"\n" +
                            b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report +
                            b"\n\nfailures:\n    eq_count_fails\n" +
                            b"\ntest result: " + red + b"FAILED" + reset +
                            b". 1 passed; 1 failed; 1 ignored; 0 measured; %d filtered out; "
                            b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 3))
                self.assertEqual(result.stdout, platform_bytes(expected))
                self.assertEqual((result.stderr, result.status), (b"", 101))


class WindowsLineBreakTest(unittest.TestCase):
    """The Windows program writes its report and log file as on Linux."""

    def test_reports_are_written_in_binary_mode(self):
        if not CONFIG.windows:
            self.skipTest("Windows build only")
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "run.log")
            result = run(CONFIG.exe, ["--test-threads=1", "--exact", "digits_2", "--logfile",
                                      log], FIXED_CLOCK, raw=True)
            self.assertEqual(result.stdout, b"warning: `--logfile` is deprecated" + running(1) +
                             fixture_line("digits_2") + summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"ok digits_2\n")
        result = run(CONFIG.exe, ["--no-such-option"], raw=True)
        self.assertEqual(result.stderr, usage_error("Unrecognized option: 'no-such-option'"))


def junit_classname(document: bytes) -> bytes:
    m = re.search(rb'classname="([^"]*)"', document)
    return m.group(1) if m else b"<no classname>"

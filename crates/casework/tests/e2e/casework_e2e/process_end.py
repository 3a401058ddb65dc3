"""Cases that end the whole process (any exit call, a kill): the parent runs
the rest in a new child (casework_fixture_ends)."""

from __future__ import annotations

import os
import tempfile
import time
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, run, skip_unless_supervised, start,
    without_wine_exit_line)
from casework_e2e.fixtures import (
    ENDS_CASES, ENDS_ON_REQUEST, ENDS_STEPS, crash_listed, crash_numbers, crash_outcome_with,
    ends_left_out, ends_outcome, ends_table_size)
from casework_e2e.golden import (
    Ended, check_json_lines, check_junit, check_schema, console_results, json_report,
    junit_report, pretty_report, report_file_results, running, suite_time_of, summary,
    terse_report)


class ProcessEndTest(unittest.TestCase):
    """A case that ends the whole process (any exit call, a kill) fails with what
    happened; the parent runs the rest in a new child, and every report covers
    every selected case once."""

    def setUp(self):
        skip_unless_supervised(self)
        self.names = [n for n in ENDS_CASES if n not in ends_left_out()]
        self.listed = self.names + sorted(ENDS_ON_REQUEST - ends_left_out())
        self.listed.sort()
        self.filtered = len(ENDS_STEPS)

    def serial_outcomes(self) -> list[Ended]:
        numbers = crash_numbers(self.names)
        first = next(n for n in self.names if ENDS_CASES[n][1] != b"")
        return [Ended(n, "ignored", b"") if n in ENDS_ON_REQUEST else
                ends_outcome(n, numbers[n], n == first) for n in self.listed]

    def test_serial_in_every_format(self):
        ended = self.serial_outcomes()
        total = len(self.listed)
        events = []
        for e in ended:
            events += [("started", e), ("ended", e)]
        expected = {
            "pretty": pretty_report(total, ended, True, filtered=self.filtered),
            "terse": terse_report(total, ended, self.filtered),
            "json": json_report(total, events, self.filtered),
            "junit": junit_report(total, ended),
        }
        for form, stdout in expected.items():
            with self.subTest(format=form):
                with tempfile.TemporaryDirectory() as work:
                    report = os.path.join(work, "report.xml")
                    result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                               "--test-threads=1", "--skip", "step_"],
                                 {**EXPERIMENTAL, **FIXED_CLOCK, "XML_OUTPUT_FILE": report})
                    self.assertEqual((result.stdout, without_wine_exit_line(result.stderr),
                                      result.status), (stdout, b"", 101))
                    check_schema(self, report)
                    self.assertEqual(report_file_results(report),
                                     {e.name: e.word for e in ended})
                if form == "junit":
                    check_junit(self, result.stdout)

    def test_log_file_has_every_case_once(self):
        words = {"ok": "ok", "failed": "failed", "ignored": "ignored"}
        with tempfile.TemporaryDirectory() as work:
            log = os.path.join(work, "run.log")
            result = run(CONFIG.ends, ["--test-threads=1", "--skip", "step_", "--logfile", log],
                         FIXED_CLOCK)
            self.assertEqual(result.status, 101)
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"".join(
                    words[e.word].encode() + b" " + e.name.encode() + b"\n"
                    for e in self.serial_outcomes()))

    def test_parallel_every_case_once(self):
        # A case's exit() leaves its neighbours' threads running, which the
        # thread sanitizer would report as leaked; and the leak check that
        # the address sanitizer runs in exit() (here called by cases at the
        # same time, from threads of their own) is left out.
        tsan = {"TSAN_OPTIONS": ":".join(
                    filter(None, [os.environ.get("TSAN_OPTIONS"), "report_thread_leaks=0"])),
                "ASAN_OPTIONS": ":".join(
                    filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))}
        for form in ("pretty", "json"):
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                           "--test-threads=4", "--skip", "step_"],
                             {**EXPERIMENTAL, **tsan, "XML_OUTPUT_FILE": report}, timeout=30)
                self.assertEqual((without_wine_exit_line(result.stderr), result.status),
                                 (b"", 101))
                if form == "json":
                    events = check_json_lines(self, result.stdout)
                    shown = {e["name"]: e["event"] for e in events
                             if e["type"] == "test" and e["event"] != "started"}
                    self.assertEqual(events[-1]["failed"] + events[-1]["passed"] +
                                     events[-1]["ignored"], len(self.listed))
                else:
                    # _Exit() or a kill at the moment the console shows a
                    # neighbour's result can show it twice (with one outcome).
                    shown = console_results(result.stdout, [])
                self.assertEqual(sorted(shown), self.listed)
                for name in self.names:
                    if ENDS_CASES[name][1] != b"":
                        self.assertEqual(shown[name], "failed", name)
                check_schema(self, report)
                self.assertEqual(report_file_results(report), shown)

    def test_a_child_stuck_on_a_lock_the_crashed_case_holds_is_killed(self):
        # Without capture the harness writes the console through the C
        # library's stream, whose lock the crashed case keeps for good: the
        # child stops making progress, and the parent kills it after its grace
        # time (3 s), reports the crash and runs the rest in a new child.
        names = ["stdout_lock_crashes", "zz_passes_last"]
        listed = crash_listed()
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["--include-ignored", "--no-capture", "--exact",
                                            "--test-threads=" + threads] + names, FIXED_CLOCK,
                             timeout=30)
                self.assertEqual((result.stderr, result.status), (b"", 101))
                shown = console_results(result.stdout)
                self.assertEqual((sorted(shown), shown["stdout_lock_crashes"]), (names, "failed"))
                if shown["zz_passes_last"] == "failed":
                    # In the parallel run it may have ended while the child was stuck.
                    self.assertIn(b"the case did not finish after another case crashed\n",
                                  result.stdout)
                if threads == "1":
                    crashed = crash_outcome_with("stdout_lock_crashes", crash_numbers(names),
                                                 b"", b"the case aborted (SIGABRT)", True)
                    self.assertEqual(result.stdout, pretty_report(
                        2, [crashed, Ended("zz_passes_last", "ok", b"")], True,
                        filtered=len(listed) - 2))

    def test_a_child_stuck_writing_its_report_after_a_crash_is_killed(self):
        # The case fills standard output (read only after 4.5 s) and crashes:
        # the child blocks as it writes the crash, and 3 s after the crash the
        # parent kills it, reports the crash and runs the rest in a new child.
        if CONFIG.windows:
            self.skipTest("the fixture's case that fills standard output and aborts is POSIX only")
        names = ["crashes_with_standard_output_full", "z_passes"]
        proc = start(CONFIG.ends, ["--include-ignored", "--test-threads=2", "--exact"] + names,
                     {})
        started = time.monotonic()
        time.sleep(4.5)
        out, err = proc.communicate(timeout=30)
        self.assertEqual((err, proc.returncode), (b"", 101))
        report = out.replace(b"filler line\n", b"")
        self.assertEqual(console_results(report),
                         {"crashes_with_standard_output_full": "failed", "z_passes": "ok"})
        self.assertIn(b"\nthe case aborted (SIGABRT)\n", report)
        self.assertTrue(report.endswith(summary(1, 1, 0, ends_table_size() - 2,
                                                suite_time_of(report))), report[-300:])
        self.assertGreaterEqual(time.monotonic() - started, 4.5)

    def test_cases_after_a_stall_run_in_a_new_child(self):
        # A case waits for good for a lock that the crashed case holds: after
        # the grace time it is given up; the case after it runs in a new child
        # (without the parent, it is reported as not run).
        names = ["held_lock_crashes", "held_lock_waits", "zz_passes_last"]
        listed = crash_listed()
        numbers = crash_numbers(names[:2])
        crashed = crash_outcome_with("held_lock_crashes", numbers, b"",
                                     b"the case aborted (SIGABRT)", True)
        stalled = crash_outcome_with("held_lock_waits", numbers, b"",
                                     b"the case did not finish after another case crashed", False)
        not_run = Ended("zz_passes_last", "not run", b"",
                        b"the run ended after a crashed case left others stuck")
        for supervise, last in (("1", Ended("zz_passes_last", "ok", b"")), ("0", not_run)):
            with self.subTest(supervise=supervise):
                result = run(CONFIG.crash, ["--include-ignored", "--test-threads=1", "--exact"] +
                             names, {"FIXTURE_CRASH_GRACE_MS": "1000",
                                     "CASEWORK_SUPERVISE": supervise}, timeout=30)
                expected = pretty_report(3, [crashed, stalled, last], True,
                                         filtered=len(listed) - 3)
                stdout = result.stdout.replace(suite_time_of(result.stdout), b"0.00")
                self.assertEqual((stdout, result.stderr, result.status), (expected, b"", 101))

    def test_a_forked_process_ends_as_usual_and_writes_no_report(self):
        # With or without the parent: the forked child's abort() ends it, and
        # its exit() flushes no copy of the report's buffered start.
        if CONFIG.sanitized:
            self.skipTest("the fixture leaves its forking cases out under the sanitizers")
        if CONFIG.windows:
            self.skipTest("fork() is POSIX only")
        names = ["forks_a_child_that_aborts", "forks_a_child_that_exits"]
        for supervise in ("0", "1"):
            with self.subTest(supervise=supervise):
                result = run(CONFIG.ends, ["-X", "experimental", "--format=junit",
                                           "--test-threads=1", "--exact"] + names,
                             {**EXPERIMENTAL, "CASEWORK_SUPERVISE": supervise}, timeout=30)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (junit_report(2, [Ended(n, "ok", b"") for n in names]), b"", 0))

    def test_without_the_parent_an_exit_ends_the_run(self):
        # CASEWORK_SUPERVISE=0: the run is one process, as under a debugger.
        result = run(CONFIG.ends, ["--test-threads=1", "--exact", "exits_with_0"],
                     {"CASEWORK_SUPERVISE": "0"})
        self.assertEqual((result.stdout, result.status),
                         (running(1) + b"test exits_with_0 ... ", 0))

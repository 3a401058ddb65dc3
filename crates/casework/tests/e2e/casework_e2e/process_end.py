"""Cases that end the whole process (any exit call, a kill): the parent runs
the rest in a new child (casework_fixture_ends)."""

from __future__ import annotations

import json
import os
import re
import tempfile
import time
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, HERE, host_path, limit, run, skip_unless_supervised, start,
    without_wine_exit_line)
from casework_e2e.fixtures import (
    CRASH_CASES, ENDS_BESIDE_OTHERS, ENDS_CASES, ENDS_ON_REQUEST, ENDS_SOURCE, ENDS_STEPS,
    crash_listed, crash_numbers, crash_outcome_with, ends_left_out, ends_outcome, ends_report,
    ends_table_size)
from casework_e2e.golden import (
    BACKTRACE_NOTE, Ended, check_json_lines, check_junit, check_schema, console_results,
    failures_section, json_report, junit_report, pretty_report, report_file_results, running,
    suite_time_of, summary, terse_report)


# A case's exit() leaves its neighbours' threads running, which the thread
# sanitizer would report as leaked; and the leak check that the address
# sanitizer runs in exit() (called by a case, from a thread of its own) is
# left out.
EXIT_BESIDE_THREADS = {
    "TSAN_OPTIONS": ":".join(filter(None, [os.environ.get("TSAN_OPTIONS"),
                                           "report_thread_leaks=0"])),
    "ASAN_OPTIONS": ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))}


def step_report(step: str) -> bytes:
    """The failure report of an odd step (its check fails), thread number and
    hint left out as without_numbers() leaves them."""
    number = step.removeprefix("step_")
    lines = (HERE.parents[3] / ENDS_SOURCE).read_text().splitlines()
    line = next(i for i, text in enumerate(lines, start=1)
                if text.startswith(f"FIXTURE_STEP({number}, "))
    return (b"\nthread '" + step.encode() + b"' (N) failed at " +
            host_path(ENDS_SOURCE).encode() + b":%d:1:\n" % line +
            b"assertion `left == right` failed\n  left: false\n right: true\n")


def without_numbers(output: bytes) -> bytes:
    """A failure report with its thread number as N and without the hint of
    the first report (a case that runs again gets a new number, and the
    order of failures decides which one has the hint)."""
    return re.sub(rb"' \(\d+\) failed at ", b"' (N) failed at ",
                  output.replace(BACKTRACE_NOTE, b""))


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

    def test_a_case_that_ends_the_process_beside_others_fails_alone(self):
        # Beside three steps of 300 ms (the odd one fails its check), a case
        # ends the process. exit() and quick_exit() are told to be its own, and
        # the steps run again beside each other; after _exit() or a kill
        # nobody knows whose it was, and the four run again one at a time:
        # only that case ends the process again. Each step gets its own result,
        # and every case is shown started once.
        steps = ["step_00", "step_01", "step_02"]
        for culprit, message in ENDS_BESIDE_OTHERS.items():
            if culprit in ends_left_out():
                continue
            with self.subTest(case=culprit):
                names = steps + [culprit]
                result = run(CONFIG.ends, ["-X", "experimental", "--format=json",
                                           "--test-threads=4", "--include-ignored",
                                           "--exact"] + names,
                             {**EXPERIMENTAL, **EXIT_BESIDE_THREADS, "FIXTURE_STEP_MS": "300"},
                             timeout=60)
                self.assertEqual((without_wine_exit_line(result.stderr), result.status),
                                 (b"", 101))
                events = [e for e in check_json_lines(self, result.stdout)
                          if e["type"] == "test"]
                self.assertEqual(sorted(e["name"] for e in events if e["event"] == "started"),
                                 sorted(names))
                ended = {e["name"]: (e["event"], without_numbers(e.get("stdout", "").encode()))
                         for e in events if e["event"] != "started"}
                self.assertEqual(ended, {
                    "step_00": ("ok", b""), "step_01": ("failed", step_report("step_01")),
                    "step_02": ("ok", b""),
                    culprit: ("failed", without_numbers(ends_report(culprit, 0, message, False)))})
                self.assertEqual(json.loads(result.stdout.splitlines()[-1])["passed"], 2)

    def test_cases_beside_a_crash_run_again_in_a_new_child(self):
        # A child in which a case crashed is not trusted further: the cases
        # running beside the crash run again in a new child and get their
        # own results, at once. Without capture the neighbour blocks on the
        # lock of standard output that the crashed case holds for good; with
        # capture it only takes longer than the time after which its child
        # would give it up (here 100 ms).
        listed = crash_listed()
        for capture, names, printed in (
                ("off", ["held_lock_waits", "stdout_lock_crashes"], b""),
                ("on", ["aborts", "held_lock_waits"], b"about to abort\n")):
            with self.subTest(capture=capture):
                crashing = names[1] if capture == "off" else names[0]
                # The real clock: the time after which a child gives cases up runs on it.
                result = run(CONFIG.crash, ["--include-ignored", "--test-threads=2", "--exact"] +
                             (["--no-capture"] if capture == "off" else []) + names,
                             {"FIXTURE_CRASH_GRACE_MS": "100"}, timeout=30)
                crashed = crash_outcome_with(crashing, crash_numbers(names), printed,
                                             b"the case aborted (SIGABRT)", True)
                shown = b"waiting for the lock\n" if capture == "off" else b""
                expected = (running(2) + b"test " + crashing.encode() + b" ... FAILED\n" +
                            shown + b"test held_lock_waits ... ok\n" + failures_section([crashed]) +
                            summary(1, 1, 0, len(listed) - 2, b"0.00"))
                stdout = result.stdout.replace(suite_time_of(result.stdout), b"0.00")
                self.assertEqual((stdout, result.stderr, result.status), (expected, b"", 101))

    def test_cases_that_crash_together_each_keep_what_they_captured(self):
        # All start at once and crash at about the same moment: one that
        # crashes while its child hands the run over after the first crash
        # runs again in the next child, so that its report still has its output.
        listed = crash_listed()
        names = [n for n in ("aborts", "divides_by_zero", "overflows_stack", "passes", "segfaults",
                             "traps") if n in listed]
        problems = []
        for index in range(25):
            result = run(CONFIG.crash, ["--test-threads=%d" % len(names), "--exact"] + names,
                         FIXED_CLOCK)
            shown = console_results(result.stdout)
            outcomes = {n: "ok" if CRASH_CASES[n][1] == b"" else "failed" for n in names}
            if (shown, result.stderr, result.status) != (outcomes, b"", 101):
                problems.append(f"run {index}: {result}")
            for name in names:
                printed = CRASH_CASES[name][0]
                block = b"---- " + name.encode() + b" stdout ----\n" + printed + b"\nthread '"
                if outcomes[name] == "failed" and block not in result.stdout:
                    problems.append(f"run {index}: {name} without its output: {result.stdout!r}")
        self.assertEqual(problems, [])

    def test_a_child_stuck_on_a_lock_the_crashed_case_holds_is_killed(self):
        # Without capture the crashed case keeps the C library's lock of
        # standard output for good. The child, in which a case crashed, is
        # not trusted further: the case after it runs in a new child. (A child
        # that stops making progress before it has reported the crash is
        # killed after the parent's grace time, 3 s.)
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
        out, err = proc.communicate(timeout=limit(30))
        self.assertEqual((err, proc.returncode), (b"", 101))
        report = out.replace(b"filler line\n", b"")
        self.assertEqual(console_results(report),
                         {"crashes_with_standard_output_full": "failed", "z_passes": "ok"})
        self.assertIn(b"\nthe case aborted (SIGABRT)\n", report)
        self.assertTrue(report.endswith(summary(1, 1, 0, ends_table_size() - 2,
                                                suite_time_of(report))), report[-300:])
        self.assertGreaterEqual(time.monotonic() - started, 4.5)

    def test_cases_after_a_crash_run_in_a_new_child(self):
        # The crashed case holds a lock for good. Under the parent the cases
        # after it run in a new child, where nobody holds it. Without the
        # parent the case that waits for it is given up after the grace time,
        # and the case after it is reported as not run.
        names = ["held_lock_crashes", "held_lock_waits", "zz_passes_last"]
        listed = crash_listed()
        numbers = crash_numbers(names[:2])
        crashed = crash_outcome_with("held_lock_crashes", numbers, b"",
                                     b"the case aborted (SIGABRT)", True)
        stalled = crash_outcome_with("held_lock_waits", numbers, b"",
                                     b"the case did not finish after another case crashed", False)
        not_run = Ended("zz_passes_last", "not run", b"",
                        b"the run ended after a crashed case left others stuck")
        waits = Ended("held_lock_waits", "ok", b"")
        passes = Ended("zz_passes_last", "ok", b"")
        for supervise, ended in (("1", [crashed, waits, passes]),
                                 ("0", [crashed, stalled, not_run])):
            with self.subTest(supervise=supervise):
                result = run(CONFIG.crash, ["--include-ignored", "--test-threads=1", "--exact"] +
                             names, {"FIXTURE_CRASH_GRACE_MS": "1000",
                                     "CASEWORK_SUPERVISE": supervise}, timeout=30)
                expected = pretty_report(3, ended, True, filtered=len(listed) - 3)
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

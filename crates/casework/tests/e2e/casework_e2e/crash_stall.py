"""After a crash, cases that never end are given up, and the report ends."""

from __future__ import annotations

import re
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.fixtures import crash_listed, crash_numbers, crash_outcome_with
from casework_e2e.golden import (
    Ended, cdata, check_junit, pretty_report, running, suite_time_of, summary)


class CrashStallTest(unittest.TestCase):
    """After a crash, cases that never end are given up, and the report ends."""

    def setUp(self):
        if not CONFIG.crash:
            self.skipTest("no --crash given")
        self.listed = crash_listed()

    def test_a_case_waiting_for_a_lock_the_crashed_case_holds_is_given_up(self):
        # In one process (under the parent the case runs again in a new child,
        # ProcessEndTest).
        result = run(CONFIG.crash, ["--ignored", "--test-threads=2", "--exact",
                                    "held_lock_crashes", "held_lock_waits"],
                     {"FIXTURE_CRASH_GRACE_MS": "1500", "CASEWORK_SUPERVISE": "0"})
        numbers = crash_numbers(["held_lock_crashes", "held_lock_waits"])
        crashed = crash_outcome_with("held_lock_crashes", numbers, b"",
                                     b"the case aborted (SIGABRT)", True)
        stalled = crash_outcome_with("held_lock_waits", numbers, b"",
                                     b"the case did not finish after another case crashed",
                                     False)
        expected = pretty_report(2, [crashed, stalled], False, filtered=len(self.listed) - 2)
        self.assertEqual(result.stdout.replace(suite_time_of(result.stdout), b"0.00"), expected)
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertGreaterEqual(float(suite_time_of(result.stdout)), 1.5)

    def test_a_crash_holding_the_lock_of_standard_output_does_not_stop_the_report(self):
        if CONFIG.windows:
            self.skipTest("the Windows C runtime cannot try its stream locks")
        # In the parallel run the neighbour takes longer than the crash, so that
        # nothing of the report is in the runtime's buffer when the lock is
        # kept (what is there then is lost).
        for threads, neighbour in (("1", "zz_passes_last"), ("2", "held_lock_waits")):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["--include-ignored", "--test-threads=" + threads,
                                            "--exact", "stdout_lock_crashes", neighbour],
                             FIXED_CLOCK)
                names = ["stdout_lock_crashes", neighbour]
                if threads != "1":
                    names.reverse()  # table order
                crashed = crash_outcome_with("stdout_lock_crashes", crash_numbers(names), b"",
                                             b"the case aborted (SIGABRT)", True)
                ended = [crashed, Ended(neighbour, "ok", b"")]
                expected = pretty_report(2, ended, threads == "1",
                                         filtered=len(self.listed) - 2)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 101))

    def test_a_thread_that_crashes_after_its_body_returned_fails_with_a_message(self):
        message = b"the case crashed after reporting success: the case aborted (SIGABRT)"
        base = ["--include-ignored", "--test-threads=1", "--exact", "aborts_after_returning"]
        env = {**EXPERIMENTAL, **FIXED_CLOCK}
        filtered = len(self.listed) - 1
        pretty = run(CONFIG.crash, base, env)
        self.assertEqual((pretty.stdout, pretty.stderr, pretty.status),
                         (running(1) + b"test aborts_after_returning ... FAILED\n\nfailures:\n\n"
                          b"---- aborts_after_returning stdout ----\nreturns normally\nnote: " +
                          message + b"\n\nfailures:\n    aborts_after_returning\n" +
                          summary(0, 1, 0, filtered, b"0.00"), b"", 101))
        as_json = run(CONFIG.crash, ["-X", "experimental", "--format=json"] + base, env)
        self.assertEqual(as_json.stdout, (
            b'{ "type": "suite", "event": "started", "test_count": 1 }\n'
            b'{ "type": "test", "event": "started", "name": "aborts_after_returning" }\n'
            b'{ "type": "test", "name": "aborts_after_returning", "event": "failed", '
            b'"stdout": "returns normally\\n", "message": "' + message + b'" }\n' +
            b'{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, '
            b'"measured": 0, "filtered_out": %d, "exec_time": 0 }\n' % filtered))
        as_junit = run(CONFIG.crash, ["-X", "experimental", "--format=junit"] + base, env)
        self.assertEqual(as_junit.stdout, (
            b'<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            b'package="test" id="0" errors="0" failures="1" tests="1" skipped="0" >'
            b'<testcase classname="unit" name="aborts_after_returning" time="0">'
            b'<failure message="' + message + b'" type="assert"/><system-out>' +
            cdata(b"returns normally\n") + b"</system-out></testcase>"
            b"<system-out/><system-err/></testsuite></testsuites>\n"))
        check_junit(self, as_junit.stdout)
        self.assertEqual([r.status for r in (as_json, as_junit)], [101, 101])

    def test_after_a_crash_on_the_way_out_the_other_cases_still_run(self):
        if CONFIG.windows:
            # There the thread stops in its teardown holding the loader lock, and
            # no new thread can start (the stall test shows what happens then).
            self.skipTest("a thread stopped in its teardown on Windows keeps the loader lock")
        names = ["aborts_after_returning", "passes", "zz_passes_last"]
        result = run(CONFIG.crash, ["--include-ignored", "--test-threads=2", "--exact"] + names,
                     FIXED_CLOCK)
        order = [m.decode() for m in re.findall(rb"^test ([a-z_]+) \.\.\. ", result.stdout, re.M)]
        self.assertEqual(sorted(order), names)
        outputs = {"aborts_after_returning": b"returns normally\nnote: the case crashed after "
                                             b"reporting success: the case aborted (SIGABRT)",
                   "passes": b"a passing neighbour\n", "zz_passes_last": b""}
        ended = [Ended(n, "failed" if n == names[0] else "ok", outputs[n]) for n in order]
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(3, ended, False, filtered=len(self.listed) - 3), b"",
                          101))

    def test_a_crash_outside_the_cases_ends_the_run_with_a_line_on_stderr(self):
        # In one process that is the end of the report; under the parent the
        # case fails and the report is complete.
        line = b"error: a thread outside the cases aborted (SIGABRT); the run ends here\n"
        head = running(1) + b"test own_thread_crashes ... "
        ended = crash_outcome_with("own_thread_crashes", crash_numbers(["own_thread_crashes"]),
                                   b"", b"the case ended the process with exit status 101", True)
        whole = pretty_report(1, [ended], True, filtered=len(self.listed) - 1)
        for supervise, stdout in (("0", head), ("1", whole)):
            with self.subTest(supervise=supervise):
                if supervise == "1" and not CONFIG.supervised:
                    continue
                result = run(CONFIG.crash, ["--ignored", "--test-threads=1", "--exact",
                                            "own_thread_crashes"],
                             {**FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise})
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (stdout, line, 101))

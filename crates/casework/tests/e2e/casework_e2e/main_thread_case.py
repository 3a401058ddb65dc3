"""Cases run on the main thread when no case thread can be started, and a
crash there."""

from __future__ import annotations

import os
import re
import tempfile
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, host_path, run
from casework_e2e.fixtures import (
    CRASH_CASES, CRASH_ON_REQUEST, CRASH_SOURCE, case_location, crash_listed, crash_run_cases)
from casework_e2e.golden import (
    TRIMMED_NOTE, check_json_lines, check_junit, check_schema, console_results,
    report_file_results, running, summary, trace_names)


class MainThreadCaseTest(unittest.TestCase):
    """With no thread to spare (the fixture's hook refuses every case thread at
    the system's limit), each case runs on the main thread; a crash there ends
    the child, and the parent reports it with what happened and runs the rest
    in a new child, so that it costs only that case. Without the parent the
    run ends at that crash."""

    def setUp(self):
        if not CONFIG.crash:
            self.skipTest("no --crash given")
        if not CONFIG.supervised:
            self.skipTest("runs get no supervising parent on Windows yet")
        self.listed = crash_listed()
        self.names = crash_run_cases(self.listed)

    def expected_messages(self) -> dict[str, bytes]:
        """Each case that fails, with the message line of its failure report."""
        found = {}
        for name in self.names:
            message = CRASH_CASES[name][1]
            if isinstance(message, tuple):
                message = message[1] if CONFIG.windows else message[0]
            if message is None:
                message = b"assertion `left == right` failed"
            if message:
                found[name] = message
        return found

    def test_a_crash_costs_only_its_case_in_every_format(self):
        failing = self.expected_messages()
        outcomes = {n: "ignored" if n in CRASH_ON_REQUEST else
                    "failed" if n in failing else "ok" for n in self.listed}
        for threads in ("1", "4"):
            for form in ("pretty", "terse", "json", "junit"):
                with (self.subTest(threads=threads, format=form),
                      tempfile.TemporaryDirectory() as work):
                    report = os.path.join(work, "report.xml")
                    result = run(CONFIG.crash, ["-X", "experimental", "--format=" + form,
                                                "--test-threads=" + threads],
                                 {**EXPERIMENTAL, **FIXED_CLOCK, "FIXTURE_NO_THREADS": "1",
                                  "XML_OUTPUT_FILE": report}, timeout=60)
                    self.assertEqual((result.stderr, result.status), (b"", 101))
                    check_schema(self, report)
                    self.assertEqual(report_file_results(report), outcomes)
                    if form == "pretty":
                        self.assertEqual(console_results(result.stdout), outcomes)
                        for name, message in failing.items():
                            self.assertIn(b"thread '" + name.encode() + b"' (", result.stdout)
                            self.assertIn(b":\n" + message + b"\n", result.stdout, name)
                        self.assertTrue(result.stdout.endswith(summary(
                            len(self.names) - len(failing), len(failing),
                            len(CRASH_ON_REQUEST & set(self.listed)), 0, b"0.00")))
                    elif form == "terse":
                        self.assertEqual(sorted(re.findall(rb"^([a-z_]+) --- FAILED$",
                                                           result.stdout, re.M)),
                                         sorted(n.encode() for n in failing))
                    elif form == "json":
                        events = check_json_lines(self, result.stdout)
                        shown = {e["name"]: e for e in events
                                 if e["type"] == "test" and e["event"] != "started"}
                        self.assertEqual({n: e["event"] for n, e in shown.items()}, outcomes)
                        for name, message in failing.items():
                            self.assertIn(message.decode(), shown[name]["stdout"], name)
                        self.assertEqual((events[-1]["passed"], events[-1]["failed"]),
                                         (len(self.names) - len(failing), len(failing)))
                    else:
                        check_junit(self, result.stdout)
                        self.assertEqual(result.stdout.count(b"<testcase "),
                                         len(self.names))

    def test_without_the_parent_the_first_crash_ends_the_run(self):
        first = next(n for n in self.names if n in self.expected_messages()
                     and CRASH_CASES[n][1] is not None)
        result = run(CONFIG.crash, ["--test-threads=1"],
                     {**FIXED_CLOCK, "FIXTURE_NO_THREADS": "1", "CASEWORK_SUPERVISE": "0"})
        self.assertEqual(result.status, 101)
        self.assertTrue(result.stdout.endswith(b"test " + first.encode() + b" ... "),
                        result.stdout[-200:])
        self.assertTrue(result.stderr.startswith(b"error: a thread outside the cases "),
                        result.stderr)

    def test_with_the_backtrace_setting_the_parent_shows_where_it_crashed(self):
        # The child ended with the crash, and the parent reports it with the
        # frames that the case's thread noted as it crashed.
        result = run(CONFIG.crash, ["--test-threads=1", "--exact", "aborts"],
                     {**FIXED_CLOCK, "FIXTURE_NO_THREADS": "1", "CASEWORK_BACKTRACE": "1"})
        line, col = case_location(CRASH_SOURCE, "aborts")
        head = (running(1) + b"test aborts ... FAILED\n\nfailures:\n\n"
                b"---- aborts stdout ----\n\nthread 'aborts' (2) failed at " +
                host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                b"the case aborted (SIGABRT)\nstack backtrace:\n")
        tail = (TRIMMED_NOTE + b"\n\nfailures:\n    aborts\n" +
                summary(0, 1, 0, len(self.listed) - 1, b"0.00"))
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertTrue(result.stdout.startswith(head), result.stdout)
        self.assertTrue(result.stdout.endswith(tail), result.stdout)
        names = trace_names(self, result.stdout[len(head):len(result.stdout) - len(tail)])
        self.assertTrue(names[-1].startswith(b"aborts_case_body()+0x"), names)
        self.assertTrue([n for n in names if n.startswith(b"abort+0x")], names)

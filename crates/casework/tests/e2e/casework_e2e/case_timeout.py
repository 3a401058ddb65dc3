"""Cases past their timeout (CASEWORK_CASE_TIMEOUT)."""

from __future__ import annotations

import os
import re
import tempfile
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, from_text_mode, host_path, run
from casework_e2e.fixtures import ENDS_SOURCE, ENDS_STEPS, case_location, ends_table_size
from casework_e2e.golden import (
    BACKTRACE_NOTE, check_json_lines, check_junit, check_schema, console_results, page_cases,
    read_page, report_file_results, running, suite_time_of, summary)


class CaseTimeoutTest(unittest.TestCase):
    """CASEWORK_CASE_TIMEOUT: a case past it fails with its output so far and
    where its thread was, and the run goes on."""

    def setUp(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")

    def test_the_case_fails_with_its_output_and_where_it_was(self):
        if CONFIG.windows:
            self.skipTest("a thread cannot be stopped where it is on Windows (the case is "
                          "given up and runs on)")
        result = run(CONFIG.ends, ["--ignored", "--exact", "never_returns"],
                     {"CASEWORK_CASE_TIMEOUT": "0.5"}, timeout=30)
        line, col = case_location(ENDS_SOURCE, "never_returns")
        head = (running(1) + b"test never_returns ... FAILED\n\nfailures:\n\n"
                b"---- never_returns stdout ----\nnever returns\n\nthread 'never_returns' (2) "
                b"failed at " + host_path(ENDS_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                b"the case did not finish within 0.5 s\nwhere the case's thread was:\n")
        tail = (BACKTRACE_NOTE + b"\n\nfailures:\n    never_returns\n" +
                summary(0, 1, 0, ends_table_size() - 1,
                        suite_time_of(result.stdout)))
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertTrue(result.stdout.startswith(head), result.stdout)
        self.assertTrue(result.stdout.endswith(tail), result.stdout)
        frames = result.stdout[len(head):-len(tail)].decode().splitlines()
        self.assertTrue(all(re.fullmatch(r" *[0-9]+: .+", f) for f in frames), frames)
        body = [i for i, f in enumerate(frames) if "never_returns_case_body" in f]
        self.assertTrue(body, frames)
        # The trace begins where the thread was stopped: none of the frames
        # above the body is the harness's signal handler or the signal's return.
        above = frames[:body[0]]
        self.assertTrue(above, frames)
        self.assertFalse([f for f in above if "casework::" in f or "__restore_rt" in f], frames)
        self.assertGreaterEqual(float(suite_time_of(result.stdout)), 0.5)

    def test_a_thread_that_cannot_be_stopped_is_given_up(self):
        if CONFIG.windows:
            self.skipTest("the case blocks POSIX signals; on Windows every case past its timeout "
                          "is given up so (test_the_run_goes_on_in_every_format)")
        with tempfile.TemporaryDirectory() as work:
            page = os.path.join(work, "page.html")
            result = run(CONFIG.ends, ["--ignored", "--exact", "sleeps_with_signals_blocked"],
                         {"CASEWORK_CASE_TIMEOUT": "0.3", "CASEWORK_REPORT_HTML": page},
                         timeout=30)
            with open(page, "rb") as f:
                reader = read_page(self, f.read())
        line, col = case_location(ENDS_SOURCE, "sleeps_with_signals_blocked")
        # A second after it was asked to stop, the case is failed without its
        # output, which its thread may still be writing, and its thread runs on.
        expected = (running(1) + b"test sleeps_with_signals_blocked ... FAILED\n\nfailures:\n\n"
                    b"---- sleeps_with_signals_blocked stdout ----\n\n"
                    b"thread 'sleeps_with_signals_blocked' (2) failed at " +
                    host_path(ENDS_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                    b"the case did not finish within 0.3 s\n" + BACKTRACE_NOTE +
                    b"\n\nfailures:\n    sleeps_with_signals_blocked\n" +
                    summary(0, 1, 0, ends_table_size() - 1, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))
        self.assertGreaterEqual(float(suite_time_of(result.stdout)), 1.3)
        _, cases = page_cases(reader)
        self.assertEqual(cases, {"sleeps_with_signals_blocked": "timed out"})

    def test_the_run_goes_on_in_every_format(self):
        # Each report tells the case that timed out as failed, with its
        # message; the HTML page as timed out. On Windows the case is given
        # up, and it is reported the same way.
        for form in ("pretty", "terse", "json", "junit"):
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                log = os.path.join(work, "run.log")
                page = os.path.join(work, "page.html")
                result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                           "--include-ignored", "--test-threads=3",
                                           "--logfile", log, "never_returns", "step_0"],
                             {**EXPERIMENTAL, "CASEWORK_CASE_TIMEOUT": "0.4",
                              "XML_OUTPUT_FILE": report, "CASEWORK_REPORT_HTML": page},
                             timeout=30)
                warning = b"warning: `--logfile` is deprecated"
                self.assertEqual((result.stderr, result.status),
                                 (warning if form in ("json", "junit") else b"", 101))
                in_file = report_file_results(report)
                check_schema(self, report)
                expected = {n: "ok" if int(n[-1]) % 2 == 0 else "failed" for n in ENDS_STEPS[:10]}
                expected["never_returns"] = "failed"
                self.assertEqual(in_file, expected)
                self.assertIn(b"the case did not finish within 0.4 s", result.stdout)
                if form == "junit":
                    check_junit(self, result.stdout)
                elif form == "json":
                    events = check_json_lines(self, result.stdout)
                    self.assertEqual({e["name"]: e["event"] for e in events
                                      if e["type"] == "test" and e["event"] != "started"},
                                     expected)
                elif form == "pretty":
                    self.assertEqual(console_results(result.stdout), expected)
                with open(log, "rb") as f:
                    logged = from_text_mode(f.read()).decode().splitlines()
                self.assertEqual(sorted(logged), sorted(f"{o} {n}" for n, o in expected.items()))
                with open(page, "rb") as f:
                    reader = read_page(self, f.read())
                _, cases = page_cases(reader)
                words = {"ok": "passed", "failed": "failed"}
                self.assertEqual(cases, {**{n: words[o] for n, o in expected.items()},
                                         "never_returns": "timed out"})
                [block] = [d for d in reader.details if " never_returns (" in d["summary"]]
                self.assertTrue(block["summary"].startswith("timed out never_returns ("),
                                block["summary"])
                self.assertIn("the case did not finish within 0.4 s", "".join(block["pre"]))

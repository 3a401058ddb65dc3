"""Output written outside any case, or by a thread a case left running."""

from __future__ import annotations

import os
import tempfile
import unittest
from pathlib import Path

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, Result, run
from casework_e2e.fixtures import ENDS_LEFT_THREAD, ends_table_size
from casework_e2e.golden import (
    Ended, cdata, check_json_lines, check_junit, check_schema, json_escape, json_report,
    junit_report, pretty_report, report_file_results, running, summary)


# What the thread that leaves_a_thread_writing leaves running writes, in order.
LEFT_THREAD_OUTPUT = (b"<left thread 0> while its case runs\n<left thread 1> after its case ended\n"
                      b"<left thread 2> on standard error; <left thread 3> on the log stream\n")


def with_stray_output(form: str, report: bytes, stray: bytes) -> bytes:
    """A report of `form` that a run without stray output writes, with `stray` added."""
    if form in ("pretty", "terse"):
        at = report.rindex(b"\ntest result: ")
        return (report[:at] + b"\nstray output, written outside any running case:\n" + stray +
                report[at:])
    if form == "json":
        assert report.endswith(b" }\n")
        return report[:-3] + b', "stray_output": "' + json_escape(stray) + b'" }\n'
    empty = b"<system-out/><system-err/></testsuite>"
    assert report.count(empty) == 1
    return report.replace(empty, b"<system-out>" + cdata(stray) + b"</system-out><system-err/>"
                          b"</testsuite>")


class StrayOutputTest(unittest.TestCase):
    """What threads write outside a running case of their own (a thread a case
    left running, while its case runs and after it ended) stands in no report
    line: it is shown once at the end, under its own heading (pretty, terse),
    in the final line (JSON) or the suite's output (JUnit); every document
    stays valid. Serial and parallel, with and without the parent."""

    def setUp(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")

    def expected(self) -> dict[str, bytes]:
        names = ENDS_LEFT_THREAD
        ended = [Ended(n, "ok", b"") for n in names]
        events = []
        for e in ended:
            events += [("started", e), ("ended", e)]
        filtered = ends_table_size() - len(names)
        plain = {
            "pretty": pretty_report(len(names), ended, True, filtered=filtered),
            "terse": running(len(names)) + b".." + summary(2, 0, 0, filtered, b"0.00"),
            "json": json_report(len(names), events, filtered),
            "junit": junit_report(len(names), ended),
        }
        return {form: with_stray_output(form, text, LEFT_THREAD_OUTPUT)
                for form, text in plain.items()}

    def run_fixture(self, form: str, threads: str, supervise: str, report: str) -> Result:
        return run(CONFIG.ends, ["-X", "experimental", "--format=" + form, "--include-ignored",
                                 "--test-threads=" + threads, "--exact"] + ENDS_LEFT_THREAD,
                   {**EXPERIMENTAL, **FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise,
                    "XML_OUTPUT_FILE": report}, timeout=60)

    def test_every_format_serial_and_parallel(self):
        for supervise in ("0", "1"):
            for threads in ("1", "4"):
                for form, stdout in self.expected().items():
                    with (self.subTest(supervise=supervise, threads=threads, format=form),
                          tempfile.TemporaryDirectory() as work):
                        report = os.path.join(work, "report.xml")
                        result = self.run_fixture(form, threads, supervise, report)
                        if threads == "4" and form == "json":
                            # The second case starts while the first runs,
                            # unless the first has ended by then.
                            lines = stdout.split(b"\n")
                            lines[2], lines[3] = lines[3], lines[2]
                            if result.stdout != stdout:
                                stdout = b"\n".join(lines)
                        self.assertEqual((result.stdout, result.stderr, result.status),
                                         (stdout, b"", 0))
                        if form == "json":
                            check_json_lines(self, result.stdout)
                        if form == "junit":
                            check_junit(self, result.stdout)
                        # The report file is as without stray output.
                        check_schema(self, report)
                        self.assertEqual(report_file_results(report),
                                         {n: "ok" for n in ENDS_LEFT_THREAD})
                        self.assertNotIn(b"left thread", Path(report).read_bytes())

    def test_without_capture_it_reaches_the_console_as_written(self):
        result = run(CONFIG.ends, ["--include-ignored", "--no-capture", "--test-threads=1",
                                   "--exact"] + ENDS_LEFT_THREAD, FIXED_CLOCK, timeout=60)
        self.assertEqual((result.stderr.replace(b"<left thread 2> on standard error; "
                                                b"<left thread 3> on the log stream\n", b""),
                          result.status), (b"", 0))
        self.assertNotIn(b"stray output", result.stdout)
        self.assertIn(b"<left thread 1> after its case ended\n", result.stdout)

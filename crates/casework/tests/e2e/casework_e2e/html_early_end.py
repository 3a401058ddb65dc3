"""The HTML page of a run whose child ended early or that was stopped
(casework_fixture_ends)."""

from __future__ import annotations

import os
import re
import shutil
import signal
import tempfile
import time
import unittest
from datetime import datetime, timezone

from casework_e2e.support import CONFIG, limit, read_until, run, skip_unless_supervised, start
from casework_e2e.fixtures import ENDS_STEPS
from casework_e2e.golden import (
    PageReader, console_results, page_cases, read_page, report_file_results)


# A page's outcome word as the pretty console shows it.
HTML_CONSOLE_WORDS = {"passed": "ok", "failed": "failed", "crashed": "failed",
                      "timed out": "failed", "ignored": "ignored", "not run": "not run"}


class HtmlEarlyEndTest(unittest.TestCase):
    """The HTML page of a run whose child ended early or that was stopped: the
    parent replays the child's records and fails the rest itself, and the page
    shows every case once with the console's outcome, each where it ran."""

    def setUp(self):
        skip_unless_supervised(self)
        if not CONFIG.ends:
            self.skipTest("no --ends given")
        self.workdir = tempfile.mkdtemp(prefix="casework_html_ends_")
        self.page = os.path.join(self.workdir, "page.html")
        self.report = os.path.join(self.workdir, "report.xml")
        self.env = {"FIXTURE_STEP_MS": "30", "CASEWORK_REPORT_HTML": self.page,
                    "XML_OUTPUT_FILE": self.report}

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def check_page(self, stdout: bytes, names: list[str], slots: int = 2) -> PageReader:
        """The page lists each of `names` once with the outcome the console and
        the report file show; the cases that ran stand in at least `slots`
        worker slots, and none overlaps another in its slot."""
        with open(self.page, "rb") as f:
            reader = read_page(self, f.read())
        listed, cases = page_cases(reader)
        self.assertEqual(sorted(listed), sorted(names))
        shown = console_results(stdout)
        self.assertEqual({n: HTML_CONSOLE_WORDS[o] for n, o in cases.items()}, shown)
        self.assertEqual(report_file_results(self.report), shown)
        lanes: dict[str, list[tuple[int, int, str]]] = {}
        for row in reader.tables["cases"]:
            start, length, lane = row[3], row[4], row[5][1]
            if start[1] == "":
                continue
            lanes.setdefault(lane, []).append((int(start[0]["data-k"]),
                                               int(length[0]["data-k"]), row[1][1]))
        self.assertGreaterEqual(len(lanes), slots, "a parallel run's cases stand in several slots")
        # Each within the run's time (the summary's, to its hundredths).
        [wall] = re.findall(r"finished in ([0-9.]+)s", "".join(reader.text))[:1]
        for bars in lanes.values():
            for start, length, name in bars:
                self.assertTrue(0 <= start <= start + length <= (float(wall) + 0.01) * 1e9,
                                (name, start, length, wall))
        for lane, bars in lanes.items():
            bars.sort()
            for (start, length, name), (after, _, later) in zip(bars, bars[1:]):
                self.assertLessEqual(start + length, after, f"{name} and {later} in slot {lane}")
        # Every case that ran has its bar (or a cell that counts it).
        counted = sum(int(s.get("data-cases", "1")) for s in reader.shapes)
        self.assertEqual(counted, sum(len(bars) for bars in lanes.values()))
        return reader

    def failure_text(self, reader: PageReader, name: str) -> str:
        [text] = ["".join(d["pre"]) for d in reader.details
                  if any(d["summary"].startswith(f"{word} {name} (") for word in HTML_CONSOLE_WORDS)]
        return text

    def test_a_case_that_ends_the_process(self):
        names = ["exits_with_0"] + ENDS_STEPS
        result = run(CONFIG.ends, ["--test-threads=4", "--exact"] + names, self.env, timeout=30)
        self.assertEqual((result.stderr, result.status), (b"", 101))
        reader = self.check_page(result.stdout, names)
        self.assertIn("exit status 0", self.failure_text(reader, "exits_with_0"))

    def test_a_case_past_its_timeout(self):
        if CONFIG.windows:
            self.skipTest("a thread cannot be stopped where it is on Windows")
        names = ["never_returns"] + ENDS_STEPS[:10]
        result = run(CONFIG.ends, ["--include-ignored", "--test-threads=3", "never_returns",
                                   "step_0"], {**self.env, "CASEWORK_CASE_TIMEOUT": "0.4"},
                     timeout=30)
        self.assertEqual((result.stderr, result.status), (b"", 101))
        reader = self.check_page(result.stdout, names)
        self.assertIn("the case did not finish within 0.4 s",
                      self.failure_text(reader, "never_returns"))
        _, cases = page_cases(reader)
        self.assertEqual(cases["never_returns"], "timed out")

    def test_a_child_stuck_after_a_case_timed_out(self):
        if CONFIG.windows:
            self.skipTest("the fixture's case that fills standard output is POSIX only")
        # The case fills standard output (read only after 4.5 s) and is stopped
        # at its timeout: the child blocks as it writes its report, and the
        # parent kills it after its grace time and finishes the run from the
        # child's records.
        names = ["stalls_with_standard_output_full", "z_passes"]
        proc = start(CONFIG.ends, ["--include-ignored", "--test-threads=2", "--exact"] + names,
                     {**self.env, "CASEWORK_CASE_TIMEOUT": "0.4"})
        time.sleep(4.5)
        out, err = proc.communicate(timeout=30)
        self.assertEqual((err, proc.returncode), (b"", 101))
        reader = self.check_page(out.replace(b"filler line\n", b""), names, 1)
        _, cases = page_cases(reader)
        self.assertEqual(cases, {"stalls_with_standard_output_full": "timed out",
                                 "z_passes": "passed"})
        self.assertIn("the case did not finish within 0.4 s",
                      self.failure_text(reader, "stalls_with_standard_output_full"))

    def test_a_child_stuck_after_a_crash(self):
        if CONFIG.windows:
            self.skipTest("the fixture's full-output crash is a POSIX case")
        # The case fills standard output (read only after 4.5 s) and crashes:
        # the child blocks as it writes the crash, and the parent kills it
        # after its grace time and finishes the run.
        names = ["crashes_with_standard_output_full", "z_passes"]
        launched = int(time.time())
        proc = start(CONFIG.ends, ["--include-ignored", "--test-threads=2", "--exact"] + names,
                     self.env)
        time.sleep(4.5)
        out, err = proc.communicate(timeout=limit(30))
        self.assertEqual((err, proc.returncode), (b"", 101))
        reader = self.check_page(out.replace(b"filler line\n", b""), names, 1)
        # The time of the run is when it started, not when the parent took over.
        with open(self.page, "rb") as f:
            started = re.search(rb"<dt>Started</dt><dd>([^<]*)</dd>", f.read()).group(1).decode()
        at = datetime.strptime(started, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=timezone.utc)
        self.assertLessEqual(abs(at.timestamp() - launched), 1, started)
        _, cases = page_cases(reader)
        self.assertEqual(cases["crashes_with_standard_output_full"], "crashed")
        self.assertIn("the case aborted (SIGABRT)",
                      self.failure_text(reader, "crashes_with_standard_output_full"))

    def test_a_run_stopped_by_sigterm(self):
        if CONFIG.windows:
            self.skipTest("POSIX signals: on Windows the run is stopped by console control "
                          "events (ConsoleStopTest)")
        proc = start(CONFIG.ends, ["--test-threads=4", "step_"], self.env)
        head = read_until(proc, b"test step_05 ... ")
        proc.send_signal(signal.SIGTERM)
        rest, err = proc.communicate(timeout=limit(30))
        self.assertEqual((err, proc.returncode), (b"", 101))
        reader = self.check_page(head + rest, ENDS_STEPS)
        _, cases = page_cases(reader)
        texts = {n: self.failure_text(reader, n) for n, o in cases.items()
                 if o not in ("passed", "not run")}
        stopped = [n for n, t in texts.items()
                   if "the run was stopped by signal 15 (SIGTERM) while this case ran" in t]
        not_run = [n for n, o in cases.items() if o == "not run"]
        self.assertTrue(stopped, texts)
        # The cases never started are listed with why, as no failure.
        page_text = "".join(reader.text)
        if not_run:
            self.assertIn(f"Not run ({len(not_run)})", page_text)
        else:
            self.assertNotIn("Not run (", page_text)
        for name in not_run:
            self.assertIn(f"{name}: the case was not run: the run was stopped by signal 15 "
                          "(SIGTERM) before it started", page_text)
        # The cases never started have no bar and no times.
        rows = {row[1][1]: row for row in reader.tables["cases"]}
        for name in not_run:
            self.assertEqual((rows[name][3][1], rows[name][4][1]), ("", ""), name)
        for name in stopped:
            self.assertNotEqual(rows[name][3][1], "", name)

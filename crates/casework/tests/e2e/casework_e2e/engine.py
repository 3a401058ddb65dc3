"""The test-engine protocol: shards, the report file, the status and marker
files, the engine's filter, as CTest, Bazel and CI systems use them."""

from __future__ import annotations

import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
from datetime import datetime, timezone
from pathlib import Path

from casework_e2e.support import CONFIG, EXPERIMENTAL, limit, run, start
from casework_e2e.fixtures import FIXTURE_FAILURES, FIXTURE_SKIPPED, FIXTURE_TABLE_SIZE
from casework_e2e.golden import (
    check_consoles_unchanged, check_json_lines, check_schema, fixture_line, listed_names,
    read_with_junitparser, running, suite_time_of, summary, xml_read_text)


def by_bytes(names: list[str]) -> list[str]:
    return sorted(names, key=lambda n: n.encode())


def suite_name_of(exe: str) -> str:
    name = Path(exe).name
    return name[:-4] if name.lower().endswith(".exe") else name


# The failed cases that write more than one failure report.
FIXTURE_REPORT_COUNTS = {"soft_checks_fails": 3, "should_fail_text_mismatch": 2}


class EngineTest(unittest.TestCase):
    """The settings through which CTest, Bazel and CI systems drive a test program."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="casework_engine_")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def test_shards_are_disjoint_and_cover_the_selection(self):
        skip = ["--skip", "wrap_150_fails"]
        whole = listed_names(CONFIG.many, skip)
        table_size = len(listed_names(CONFIG.many, []))
        self.assertEqual(len(whole), 283)
        for total in (1, 2, 3, 7):
            ran: list[str] = []
            for index in range(total):
                with self.subTest(total=total, index=index):
                    status_file = self.path(f"status_{total}_{index}")
                    result = run(CONFIG.many, ["--test-threads=1"] + skip,
                                 {"TEST_TOTAL_SHARDS": str(total), "TEST_SHARD_INDEX": str(index),
                                  "TEST_SHARD_STATUS_FILE": status_file})
                    mine = set(by_bytes(whole)[index::total])
                    names = [n for n in whole if n in mine]  # run in table order
                    body = b"".join(fixture_line(n, "ignored" if n == "wrap_100_ignored" else "ok")
                                    for n in names)
                    ignored = 1 if "wrap_100_ignored" in mine else 0
                    expected = running(len(names)) + body + summary(
                        len(names) - ignored, 0, ignored, table_size - len(names),
                        suite_time_of(result.stdout))
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (expected, b"", 0))
                    self.assertTrue(os.path.exists(status_file), "the status file is touched")
                    ran += re.findall(r"^test (\S+) \.\.\. ", result.stdout.decode(), re.M)
            self.assertEqual(sorted(ran), sorted(whole), f"{total} shards cover the selection once")

    def test_shards_split_by_name_in_byte_order(self):
        # Byte order, the same on every platform: capitals, then "_", then small letters.
        whole = listed_names(CONFIG.exe, [])
        runs = {}
        for index in range(3):
            result = run(CONFIG.exe, ["--list", "--format", "terse"],
                         {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": str(index)})
            runs[index] = result
        # A listing shows the whole selection; the shard applies to runs.
        for result in runs.values():
            self.assertEqual(result.stdout.decode().splitlines(), [n + ": test" for n in whole])
        result = run(CONFIG.exe, ["--test-threads=1", "digits", "Capital", "under"],
                     {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "1"})
        # Selected: Capital_passes digits_10 digits_2 under_score underscore; by bytes the
        # positions 1 and 3 are digits_10 and under_score.
        expected = (running(2) + fixture_line("digits_10") + fixture_line("under_score") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_premature_exit_file_exists_only_while_an_invocation_is_on(self):
        marker = self.path("premature")
        env = {"TEST_PREMATURE_EXIT_FILE": marker}
        for exe, args, status in ((CONFIG.exe, ["--exact", "digits_2"], 0),
                                  (CONFIG.exe, ["--exact", "eq_count_fails"], 101),
                                  (CONFIG.exe, ["--list"], 0),
                                  (CONFIG.exe, ["--no-such-option"], 101),
                                  (CONFIG.exe, ["--help"], 0)):
            with self.subTest(args=args):
                result = run(exe, args, env)
                self.assertEqual(result.status, status, result.stderr)
                self.assertFalse(os.path.exists(marker), "removed at a normal end")
        # A run that dies leaves it behind: it was there from the start.
        proc = start(CONFIG.exe, ["--exact", "pauses_when_asked"],
                     {**env, "FIXTURE_PAUSE_MS": "30000"}, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(marker) and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(marker), "created while the run is on")
        finally:
            proc.kill()
            proc.wait(timeout=limit(60))
        self.assertTrue(os.path.exists(marker), "a run that died leaves it behind")

    def test_report_file_leaves_every_console_report_as_it_is(self):
        check_consoles_unchanged(self, "XML_OUTPUT_FILE", ".xml",
                                 lambda report: check_schema(self, report))

    def test_listing_writes_no_report_file(self):
        report = self.path("listing.xml")
        result = run(CONFIG.exe, ["--list"], {"XML_OUTPUT_FILE": report})
        self.assertEqual(result.status, 0)
        self.assertFalse(os.path.exists(report))

    def test_report_file_reads_back_in_junitparser(self):
        report = self.path("report.xml")
        before = datetime.now(timezone.utc).replace(microsecond=0)
        result = run(CONFIG.exe, ["-X", "experimental", "--format=json", "--show-output"],
                     {**EXPERIMENTAL, "XML_OUTPUT_FILE": report})
        after = datetime.now(timezone.utc)
        self.assertEqual(result.status, 101)
        check_schema(self, report)
        events = {e["name"]: e for e in check_json_lines(self, result.stdout)
                  if e.get("type") == "test" and e.get("event") in ("ok", "failed", "ignored")}
        [suite] = read_with_junitparser(self, report)["suites"]
        name = suite_name_of(CONFIG.exe)
        cases = {c["name"]: c for c in suite["cases"]}
        self.assertEqual(len(suite["cases"]), FIXTURE_TABLE_SIZE)
        self.assertEqual(sorted(cases), sorted(events))
        self.assertEqual((suite["name"], suite["tests"], suite["failures"], suite["errors"],
                          suite["skipped"]),
                         (name, FIXTURE_TABLE_SIZE, len(FIXTURE_FAILURES), 0,
                          len(FIXTURE_SKIPPED)))
        for case_name, case in cases.items():
            with self.subTest(case=case_name):
                event = events[case_name]
                self.assertEqual(case["classname"], name)
                captured = event.get("stdout")
                self.assertEqual(case["system_out"],
                                 xml_read_text(captured) if captured else None)
                results = case["results"]
                if case_name in FIXTURE_FAILURES:
                    self.assertEqual(event["event"], "failed")
                    [failure] = results
                    self.assertEqual((failure["kind"], failure["type"], failure["message"]),
                                     ("Failure", "assert", FIXTURE_FAILURES[case_name]))
                    # The failure report: what the case's thread wrote about it,
                    # which capture also kept in the case's output.
                    report_text = failure["text"]
                    self.assertTrue(report_text.startswith(f"\nthread '{case_name}' ("),
                                    report_text)
                    # A case with several reports has the first one's message,
                    # and says how many more follow.
                    first = FIXTURE_FAILURES[case_name].split("\n(and ")[0]
                    self.assertIn(first + "\n", report_text)
                    self.assertEqual(report_text.count(f"\nthread '{case_name}' ("),
                                     FIXTURE_REPORT_COUNTS.get(case_name, 1))
                    self.assertIn(report_text, case["system_out"])
                elif case_name in FIXTURE_SKIPPED:
                    self.assertEqual(event["event"], "ignored")
                    self.assertEqual([(r["kind"], r["message"]) for r in results],
                                     [("Skipped", FIXTURE_SKIPPED[case_name])])
                else:
                    self.assertEqual((event["event"], results), ("ok", []))
        # Real times, with or without time options.
        self.assertGreaterEqual(cases["sleeps_past_unit_critical"]["time"], 0.12)
        self.assertGreaterEqual(cases["sleeps_past_unit_warn"]["time"], 0.06)
        # A case's own time, not the run's (no upper bound in seconds: a loaded
        # machine, or wine, may take long for a trivial case).
        self.assertLess(cases["digits_2"]["time"], suite["time"])
        self.assertGreaterEqual(suite["time"], 0.12)
        self.assertLessEqual(max(c["time"] for c in suite["cases"]), suite["time"])
        stamp = datetime.strptime(suite["timestamp"], "%Y-%m-%dT%H:%M:%SZ").replace(
            tzinfo=timezone.utc)
        self.assertTrue(before <= stamp <= after, (before, stamp, after))
        self.assertEqual(suite["hostname"].lower(), socket.gethostname().lower())

    def test_report_file_gives_an_ignore_reason_only_where_the_mark_kept_the_case_out(self):
        # --bench without --test runs no case: one that the selection left out by its mark is
        # skipped for its own reason, one that --include-ignored or --ignored selected to run
        # is skipped as plainly "ignored".
        reason = FIXTURE_SKIPPED["ignored_with_reason"]
        table = [
            (["ignored"], "ignored", reason),
            (["--bench", "ignored"], "ignored", reason),
            (["--bench", "--include-ignored", "ignored"], "ignored", "ignored"),
            (["--bench", "--ignored", "ignored"], "ignored", "ignored"),
            (["--include-ignored", "ignored"], None, None),
        ]
        for args, plain, with_reason in table:
            with self.subTest(args=args):
                report = self.path("report.xml")
                result = run(CONFIG.exe, ["--test-threads=1"] + args, {"XML_OUTPUT_FILE": report})
                self.assertEqual((result.stderr, result.status), (b"", 0))
                check_schema(self, report)
                [suite] = read_with_junitparser(self, report)["suites"]
                self.assertEqual(
                    [(c["name"], [(r["kind"], r["message"]) for r in c["results"]])
                     for c in suite["cases"]],
                    [(name, [("Skipped", message)] if message else [])
                     for name, message in (("ignored_plain", plain),
                                           ("ignored_with_reason", with_reason))])

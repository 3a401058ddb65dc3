"""The report file as JUnit readers from npm read it (junit2json and
junit-to-ctrf, from --npm-readers)."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from casework_e2e.support import CONFIG, run
from casework_e2e.fixtures import FIXTURE_FAILURES, FIXTURE_SKIPPED, FIXTURE_TABLE_SIZE
from casework_e2e.golden import read_with_junitparser


class NpmReaderTest(unittest.TestCase):
    """The report file read by the JUnit readers from npm (junit2json,
    junit-to-ctrf), checked against junitparser's reading of the same file."""

    def setUp(self):
        if not CONFIG.npm_readers:
            self.skipTest("no --npm-readers given")
        self.workdir = tempfile.mkdtemp(prefix="casework_npm_")
        self.report = os.path.join(self.workdir, "report.xml")
        result = run(CONFIG.exe, [], {"XML_OUTPUT_FILE": self.report})
        self.assertEqual(result.status, 101)
        [self.suite] = read_with_junitparser(self, self.report)["suites"]

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def tool(self, name: str) -> str:
        return os.path.join(CONFIG.npm_readers, name)

    def test_junit2json(self):
        proc = subprocess.run([self.tool("junit2json"), self.report], capture_output=True,
                              check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        document = json.loads(proc.stdout)
        [suite] = document["testsuite"]
        self.assertEqual((document["name"], document["tests"], document["failures"]),
                         (self.suite["name"], FIXTURE_TABLE_SIZE, len(FIXTURE_FAILURES)))
        self.assertEqual((suite["name"], suite["tests"], suite["failures"], suite["skipped"],
                          suite["hostname"], suite["timestamp"]),
                         (self.suite["name"], self.suite["tests"], self.suite["failures"],
                          self.suite["skipped"], self.suite["hostname"],
                          self.suite["timestamp"]))
        read = []
        for case in suite["testcase"]:
            failures = [(f.get("message"), f.get("type"), f.get("inner"))
                        for f in case.get("failure", [])]
            skipped = [s.get("message") for s in case.get("skipped", [])]
            out = case.get("system-out", [None])[0]
            read.append((case["name"], case["classname"], failures, skipped, out))
        expected = []
        for case in self.suite["cases"]:
            failures = [(r["message"], r["type"], r["text"]) for r in case["results"]
                        if r["kind"] == "Failure"]
            skipped = [r["message"] for r in case["results"] if r["kind"] == "Skipped"]
            expected.append((case["name"], case["classname"], failures, skipped,
                             case["system_out"]))
        self.assertEqual(read, expected)

    def test_junit_to_ctrf(self):
        out = os.path.join(self.workdir, "ctrf.json")
        proc = subprocess.run([self.tool("junit-to-ctrf"), self.report, "-o", out],
                              capture_output=True, check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(out, encoding="utf-8") as f:
            results = json.load(f)["results"]
        summary_counts = {k: results["summary"][k] for k in ("tests", "passed", "failed",
                                                             "skipped")}
        self.assertEqual(summary_counts, {
            "tests": FIXTURE_TABLE_SIZE,
            "passed": FIXTURE_TABLE_SIZE - len(FIXTURE_FAILURES) - len(FIXTURE_SKIPPED),
            "failed": len(FIXTURE_FAILURES), "skipped": len(FIXTURE_SKIPPED)})
        name = self.suite["name"]
        read = {t["name"]: (t["status"], t.get("message"), t.get("trace"))
                for t in results["tests"]}
        expected = {}
        for case in self.suite["cases"]:
            status, message, trace = "passed", None, None
            for r in case["results"]:
                if r["kind"] == "Failure":
                    # junit-to-ctrf turns DEL (U+007F), which XML allows, into a blank.
                    status, message, trace = ("failed", r["message"].replace("\x7f", " "),
                                              r["text"].replace("\x7f", " "))
                if r["kind"] == "Skipped":
                    status = "skipped"
            expected[f"{name}: {case['name']}"] = (status, message, trace)
        self.assertEqual(read, expected)
        durations = {t["name"]: t["duration"] for t in results["tests"]}
        self.assertGreaterEqual(durations[f"{name}: sleeps_past_unit_critical"], 120)

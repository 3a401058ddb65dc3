"""The settings through which CTest, Bazel and CI systems drive the suite: the
report file, the files it cannot write, the engine's filter."""

from __future__ import annotations

import os
import shutil
import tempfile
import unittest

from casework_e2e.support import CONFIG, run
from casework_e2e.golden import check_schema, read_with_junitparser, running, suite_time_of, summary
from github_ingest_e2e.suite import SUITE_FIRST, SUITE_SECOND, skip_without_suite, suite_lines


class SuiteEngineTest(unittest.TestCase):
    """The test-engine settings on github_ingest_tests, as an engine runs it."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="github_ingest_engine_")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def test_report_file_of_the_suite(self):
        skip_without_suite(self)
        report = self.path("suite.xml")
        result = run(CONFIG.suite, ["--test-threads=1"], {"XML_OUTPUT_FILE": report})
        expected = (running(2) + suite_lines(SUITE_FIRST, SUITE_SECOND) +
                    summary(2, 0, 0, 0, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
        check_schema(self, report)
        [suite] = read_with_junitparser(self, report)["suites"]
        self.assertEqual((suite["name"], suite["tests"], suite["failures"], suite["skipped"]),
                         ("github_ingest_tests", 2, 0, 0))
        self.assertEqual([(c["name"], c["classname"], c["results"], c["system_out"])
                          for c in suite["cases"]],
                         [(SUITE_FIRST, "github_ingest_tests", [], None),
                          (SUITE_SECOND, "github_ingest_tests", [], None)])

    def test_files_that_cannot_be_written_are_output_errors(self):
        skip_without_suite(self)
        missing = os.path.join(self.workdir, "no_such_dir", "file")
        for setting, verb in (("XML_OUTPUT_FILE", "cannot write"),
                              ("TEST_SHARD_STATUS_FILE", "cannot touch"),
                              ("TEST_PREMATURE_EXIT_FILE", "cannot create")):
            with self.subTest(setting=setting):
                result = run(CONFIG.suite, ["--test-threads=1"], {setting: missing})
                # The console report is complete; the output error follows it.
                expected = (running(2) + suite_lines(SUITE_FIRST, SUITE_SECOND) +
                            summary(2, 0, 0, 0, suite_time_of(result.stdout)))
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.stderr,
                                 f"error: io error when listing tests: {verb} {setting} "
                                 f"{missing}: {os.strerror(2)}\n".encode())
                self.assertEqual(result.status, 101)

    def test_engine_filter_stands_in_for_a_missing_command_line_filter(self):
        skip_without_suite(self)
        table = [
            ([], "mapping", suite_lines(SUITE_FIRST), 1),
            (["computes"], "mapping", suite_lines(SUITE_SECOND), 1),
            (["--exact"], SUITE_SECOND, suite_lines(SUITE_SECOND), 1),
            (["--exact"], "github_ingest", b"", 0),
            ([], "", suite_lines(SUITE_FIRST, SUITE_SECOND), 2),
        ]
        for args, only, body, n in table:
            with self.subTest(args=args, only=only):
                result = run(CONFIG.suite, ["--test-threads=1"] + args,
                             {"TESTBRIDGE_TEST_ONLY": only})
                expected = running(n) + body + summary(n, 0, 0, 2 - n,
                                                       suite_time_of(result.stdout))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))
        result = run(CONFIG.suite, ["--list"], {"TESTBRIDGE_TEST_ONLY": "computes"})
        self.assertEqual(result.stdout, SUITE_SECOND.encode() + b": test\n\n1 test, 0 benchmarks\n")

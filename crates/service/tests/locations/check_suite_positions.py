#!/usr/bin/env python3
"""Checks the github_ingest suite's reported positions against the suite's source.

Case spans: the real suite's JSON listing must give every case the span of its name where
"TC(" defines it, and the workspace-relative source path with the host's separator.

Failure locations: runs the fault-injecting build of the suite (github_ingest_tests_locations)
once per check, with GITHUB_INGEST_FAULT naming the part of the ingest result to spoil and
--exact selecting the case, and expects exactly one failure report,
"thread '<case>' (<n>) failed at <file>:<line>:<col>:", followed by the check's message.

usage: check_suite_positions.py --source SUITE.cpp --suite EXE --faulty-suite EXE [--windows]
                                [--launcher WORD]...
"""

import argparse
import json
import os
import re
import subprocess
import sys
import unittest

SOURCE_PATH = "crates/service/tests/github_ingest_tests.cpp"
MAPPING = "github_ingest_mapping_skips_invalid_rows_and_emits_warnings"
DIFF = "github_ingest_tests_computes_new_changed_and_removed_recipients"


def eq_message(left, right):
    return f"assertion `left == right` failed\n  left: {left}\n right: {right}"


INGEST_MESSAGE = 'ingest: Transport("injected fault")'

# Per case, its checks in source order: the fault that makes the check fail, and its message.
CHECKS = {
    MAPPING: [
        ("error", INGEST_MESSAGE),
        ("recipients", eq_message("2", "1")),
        ("warnings", eq_message("2", "1")),
        ("new_keys", eq_message('["octocat", "injected"]', '["octocat"]')),
    ],
    DIFF: [
        ("error", INGEST_MESSAGE),
        ("new_keys", eq_message('["new", "injected"]', '["new"]')),
        ("changed_keys", eq_message('["old", "injected"]', '["old"]')),
        ("removed_keys", eq_message('["removed", "injected"]', '["removed"]')),
    ],
}

# Where the suite's layout puts the checks: (line, column of the call's opening parenthesis).
LAYOUT = {
    MAPPING: [(42, 6), (44, 5), (45, 5), (46, 5)],
    DIFF: [(121, 6), (123, 5), (124, 5), (125, 5)],
}

CHECK_CALL = re.compile(r"^(\s*)(get|eq)\(")
REPORT = re.compile(r"^thread '([^']*)' \((\d+)\) failed at (.*):(\d+):(\d+):$", re.MULTILINE)

ARGS = None


def check_positions(source_text, case):
    """(line, column) of the opening parenthesis of every check call in the body of `case`."""
    lines = source_text.split("\n")
    start = next(i for i, line in enumerate(lines) if line.startswith(f"TC({case},"))
    positions = []
    for number, line in enumerate(lines[start + 1 :], start + 2):
        if line == "}":
            return positions
        match = CHECK_CALL.match(line)
        if match:
            positions.append((number, match.end()))
    raise AssertionError(f"the body of {case} does not end")


def run(command, env):
    return subprocess.run(list(ARGS.launcher) + command, env=env, capture_output=True, timeout=300)


def run_faulty_suite(case, fault):
    env = dict(os.environ)
    env.pop("CASEWORK_BACKTRACE", None)
    env.pop("GITHUB_INGEST_FAULT", None)
    if fault is not None:
        env["GITHUB_INGEST_FAULT"] = fault
    return run([ARGS.faulty_suite, "--exact", case], env)


def decode(data):
    return data.decode("utf-8", errors="replace").replace("\r\n", "\n")


class CaseSpanTest(unittest.TestCase):
    def test_the_listing_gives_every_case_the_span_of_its_name(self):
        with open(ARGS.source, encoding="utf-8") as f:
            lines = f.read().split("\n")
        env = dict(os.environ, CASEWORK_EXPERIMENTAL="1")
        listing = run([ARGS.suite, "--list", "--format", "json", "-X", "experimental"], env)
        self.assertEqual(listing.returncode, 0, decode(listing.stderr))
        events = [json.loads(line) for line in decode(listing.stdout).splitlines()]
        cases = [e for e in events if e.get("type") == "test"]
        self.assertEqual([c["name"] for c in cases], [MAPPING, DIFF])
        separator = "\\" if ARGS.windows else "/"
        for c in cases:
            with self.subTest(case=c["name"]):
                self.assertEqual(c["source_path"], SOURCE_PATH.replace("/", separator))
                self.assertEqual(c["end_line"], c["start_line"])
                line = lines[c["start_line"] - 1]
                # Columns count from 1; end_col stands just past the name.
                self.assertEqual(line[c["start_col"] - 1 : c["end_col"] - 1], c["name"])
                self.assertEqual(line[: c["start_col"] - 1], "TC(")
                self.assertEqual(line[c["end_col"] - 1], ",")
        self.assertEqual([(c["start_line"], c["start_col"], c["end_col"]) for c in cases],
                         [(8, 4, 63), (50, 4, 67)])


class FailureLocationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(ARGS.source, encoding="utf-8") as f:
            cls.source = f.read()

    def test_the_checks_stand_where_the_layout_puts_them(self):
        for case, layout in LAYOUT.items():
            with self.subTest(case=case):
                self.assertEqual(check_positions(self.source, case), layout)

    def test_without_a_fault_both_cases_pass(self):
        for case in CHECKS:
            with self.subTest(case=case):
                run = run_faulty_suite(case, None)
                output = decode(run.stdout) + decode(run.stderr)
                self.assertEqual(run.returncode, 0, output)
                self.assertNotIn("failed at", output)

    def test_every_check_reports_its_own_location_and_message(self):
        for case, checks in CHECKS.items():
            positions = check_positions(self.source, case)
            self.assertEqual(len(positions), len(checks), case)
            for (fault, message), (line, column) in zip(checks, positions):
                with self.subTest(case=case, fault=fault):
                    run = run_faulty_suite(case, fault)
                    output = decode(run.stdout) + decode(run.stderr)
                    self.assertEqual(run.returncode, 101, output)
                    reports = list(REPORT.finditer(output))
                    self.assertEqual(len(reports), 1, output)
                    report = reports[0]
                    self.assertEqual(report.group(1), case)
                    # The path as the compiler saw it, workspace-relative.
                    self.assertEqual(report.group(3).replace("\\", "/"), SOURCE_PATH, output)
                    self.assertEqual((int(report.group(4)), int(report.group(5))), (line, column),
                                     output)
                    after = output[report.end() + 1 :]
                    self.assertEqual(after[: len(message) + 1], message + "\n", output)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, help="the suite's source file")
    parser.add_argument("--suite", required=True, help="the suite, github_ingest_tests")
    parser.add_argument("--faulty-suite", required=True,
                        help="the fault-injecting build of the suite")
    parser.add_argument("--windows", action="store_true",
                        help="the suite is a Windows build (backslashes in its source path)")
    parser.add_argument("--launcher", action="append", default=[],
                        help="a word to put before the executable (repeatable), e.g. wine")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

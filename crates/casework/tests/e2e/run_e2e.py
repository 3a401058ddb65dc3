#!/usr/bin/env python3
"""End-to-end tests of the casework harness, run as a user runs a test executable.

Started by CTest:

    python3 run_e2e.py --exe <casework_fixture> [--many <casework_fixture_many>]
                       [--registry <casework_fixture_registry>]
                       [--labels <casework_fixture_labels>]
                       [--faults <casework_fixture_faults>] [--sanitized]
                       [--crash <casework_fixture_crash>] [--ub-sanitizer]
                       [--html <casework_fixture_html>]
                       [--suite <github_ingest_tests>] [--launcher "<command>"] [TestClass ...]

Every test starts a built program with arguments and environment and compares
its whole standard output, standard error and exit status with what a user
must see. The golden files in golden/ hold the report of the fixture suite in
deterministic runs (fixed clock, one worker); regenerate_golden.py rewrites
them.

Windows build (--launcher runs the .exe under wine): the expectations are the
same bytes, except for two values that belong to the platform and are put in
explicitly: source paths use backslashes, and the program name in the help's
usage line is the first word of the command line that wine builds (the
program's full Windows path). Line breaks: a stream (or log file) in which
every line feed is preceded by a carriage return was written in text mode,
which turns each "\\n" the program writes into "\\r\\n"; such a stream is
turned back, exactly, by replacing each "\\r\\n" with "\\n" before it is
compared. A stream that also holds a bare line feed is compared as it is.
WindowsLineBreakTest checks on its own that the reports are written in binary
mode, as on Linux.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import errno
import html.parser
import json
import os
import random
import re
import select
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from datetime import datetime, timedelta, timezone
from decimal import Decimal
from dataclasses import dataclass, field, replace
from pathlib import Path
from xml.etree import ElementTree

HERE = Path(__file__).resolve().parent
GOLDEN_DIR = HERE / "golden"
SCHEMA = HERE / "schemas" / "junit-10.xsd"

FIXTURE_SOURCE = "crates/casework/tests/e2e/fixture.cpp"
MANY_SOURCE = "crates/casework/tests/e2e/fixture_many.cpp"
SUITE_SOURCE = "crates/service/tests/github_ingest_tests.cpp"

SUITE_FIRST = "github_ingest_mapping_skips_invalid_rows_and_emits_warnings"
SUITE_SECOND = "github_ingest_tests_computes_new_changed_and_removed_recipients"

BACKTRACE_NOTE = (
    b"note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n")

EXPERIMENTAL = {"CASEWORK_EXPERIMENTAL": "1"}
FIXED_CLOCK = {"FIXTURE_FIXED_CLOCK": "1"}


@dataclass
class Config:
    exe: str = ""
    many: str = ""
    registry: str = ""
    labels: str = ""
    faults: str = ""
    sanitized: bool = False  # built with a sanitizer: memory limits do not apply
    suite: str = ""
    crash: str = ""
    html: str = ""
    ends: str = ""
    ub_sanitizer: bool = False
    launcher: list[str] = field(default_factory=list)
    npm_readers: str = ""  # node_modules/.bin with junit2json and junit-to-ctrf

    @property
    def windows(self) -> bool:
        return bool(self.launcher) or self.exe.endswith(".exe")

    @property
    def supervised(self) -> bool:
        """Whether runs get a supervising parent (on Windows too: the program
        started again as its child)."""
        return True


CONFIG = Config()


# ---------------------------------------------------------------------------
# Running programs


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    status: int
    seconds: float


def from_text_mode(data: bytes) -> bytes:
    """Undoes the "\\n" to "\\r\\n" translation of a stream written in text mode
    on Windows: only when every line feed has its carriage return."""
    if not CONFIG.windows or b"\n" not in data:
        return data
    if data.count(b"\n") != data.count(b"\r\n"):
        return data
    return data.replace(b"\r\n", b"\n")


# Settings of the harness, of the fixtures and of test engines (Bazel sets the
# engine's when it runs these tests).
OWN_SETTINGS = ("CASEWORK_", "FIXTURE_", "TEST_", "TESTBRIDGE_", "XML_OUTPUT_FILE")


def clean_environment(extra: dict | None = None) -> dict:
    """The caller's environment without any setting of the harness, the fixtures
    or a test engine (nor NO_COLOR), with `extra` on top; a value of None there
    removes the setting."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(OWN_SETTINGS) and k != "NO_COLOR"}
    env.setdefault("WINEDEBUG", "-all")
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def program_name(exe: str) -> str:
    """The first word of the command line that the program sees: its bare file
    name on Linux; under wine, which builds the Windows command line itself,
    the program's full path on wine's drive Z:."""
    if CONFIG.launcher:
        return "Z:" + str(Path(exe).resolve()).replace("/", "\\")
    return Path(exe).name


def command(exe: str, args: list[str]) -> tuple[list[str], str | None, str]:
    """(argv, executable, cwd): programs start from their own directory under
    their bare file name, so that the program name is the same in every build."""
    cwd = str(Path(exe).parent)
    name = Path(exe).name
    if CONFIG.launcher:
        return CONFIG.launcher + [name] + args, None, cwd
    return [name] + args, str(Path(exe).resolve()), cwd


def run(exe: str, args: list[str], env: dict | None = None, timeout: float = 60,
        raw: bool = False) -> Result:
    """Runs `exe`; with `raw`, the streams are returned exactly as read."""
    argv, executable, cwd = command(exe, args)
    start = time.monotonic()
    proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=timeout, check=False)
    # Wine now and then fails to start a program: status 1, nothing written
    # (about 1 start in a few thousand, with any program). A casework program
    # never ends so (0 or 101), so under a launcher that one outcome is run again.
    if CONFIG.launcher and (proc.returncode, proc.stdout, proc.stderr) == (1, b"", b""):
        start = time.monotonic()
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout, check=False)
    seconds = time.monotonic() - start
    if raw:
        return Result(proc.stdout, proc.stderr, proc.returncode, seconds)
    return Result(from_text_mode(proc.stdout), from_text_mode(proc.stderr), proc.returncode,
                  seconds)


def host_path(path: str) -> str:
    return path.replace("/", "\\") if CONFIG.windows else path


def platform_bytes(expected: bytes, json_text: bool = False) -> bytes:
    """Puts the host's path separator into the source paths of an expectation
    written for Linux; in JSON (`json_text`) the backslashes are escaped."""
    if not CONFIG.windows:
        return expected
    for path in (FIXTURE_SOURCE, MANY_SOURCE, SUITE_SOURCE):
        win = path.replace("/", "\\").encode()
        if json_text:
            win = win.replace(b"\\", b"\\\\")
        expected = expected.replace(path.encode(), win)
    return expected


# ---------------------------------------------------------------------------
# Pieces of expected output


def suite_time_of(stdout: bytes) -> bytes:
    """The suite time of a report: the D.DD after the last "; finished in ",
    which must be followed by "s" and two line breaks that end the report."""
    marker = b"; finished in "
    at = stdout.rfind(marker)
    if at < 0:
        return b"<no suite time>"
    m = re.compile(rb"([0-9]+\.[0-9]{2})s\n\n").match(stdout, at + len(marker))
    return m.group(1) if m else b"<malformed suite time>"


def summary(passed: int, failed: int, ignored: int, filtered: int, time_text: bytes,
            ok: bool | None = None) -> bytes:
    word = b"ok" if (failed == 0 if ok is None else ok) else b"FAILED"
    return (b"\ntest result: " + word + b". %d passed; %d failed; %d ignored; 0 measured; "
            b"%d filtered out; finished in " % (passed, failed, ignored, filtered) +
            time_text + b"s\n\n")


def running(n: int) -> bytes:
    return b"\nrunning %d %s\n" % (n, b"test" if n == 1 else b"tests")


def thread_number(output: bytes, thread: str) -> bytes:
    """The number the failure report gives the thread `thread`: only the
    digits between "thread '<name>' (" and ") failed at "."""
    m = re.compile(rb"thread '" + re.escape(thread.encode()) + rb"' \(([0-9]+)\) failed at ")
    found = m.search(output)
    return found.group(1) if found else b"<no failure report>"


def source_location(source: str, marker: str, call: str) -> tuple[int, int]:
    """Where a check's failure is reported: the line of `source` that holds
    `marker`, and the column of the opening parenthesis after `call` on it
    (the compiler's source location of a call)."""
    root = HERE.parents[3]
    for number, line in enumerate((root / source).read_text().splitlines(), start=1):
        if marker in line:
            return number, line.index(call + "(") + len(call) + 1
    raise AssertionError(f"{marker} not found in {source}")


def failure_report(thread: str, number: bytes, source: str, marker: str, call: str,
                   message: bytes, first: bool = True) -> bytes:
    line, col = source_location(source, marker, call)
    text = (b"\nthread '" + thread.encode() + b"' (" + number + b") failed at " +
            host_path(source).encode() + b":%d:%d:\n" % (line, col) + message + b"\n")
    return text + (BACKTRACE_NOTE if first else b"")


def usage_error(message: str) -> bytes:
    return b"error: " + message.encode() + b"\n"


def experimental_refusal(name: str, kind: str = "flag") -> bytes:
    return usage_error(f'The "{name}" {kind} is only accepted on an experimental build, '
                       "with -X experimental")


def shortest_decimal(value: float) -> str:
    """The shortest digits that read back as `value`, never in exponent form,
    without a decimal point when the value is whole."""
    text = format(Decimal(repr(float(value))), "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def json_time(line: bytes, member: bytes = b'"exec_time": ') -> bytes:
    """The number after `member` in a JSON line, checked to be written as the
    shortest decimal of its value."""
    at = line.find(member)
    if at < 0:
        return b"<no " + member + b">"
    m = re.compile(rb"[0-9]+(?:\.[0-9]+)?").match(line, at + len(member))
    if not m:
        return b"<malformed time>"
    text = m.group(0)
    return text if shortest_decimal(float(text)).encode() == text else b"<not shortest: " + text + b">"


def check_json_lines(test: unittest.TestCase, stdout: bytes) -> list[dict]:
    events = []
    for line in stdout.split(b"\n")[:-1]:
        try:
            events.append(json.loads(line))
        except ValueError as error:
            test.fail(f"not a JSON line: {line!r}: {error}")
    test.assertTrue(stdout.endswith(b"\n"), "the JSON stream ends with a line break")
    return events


def check_junit(test: unittest.TestCase, document: bytes) -> None:
    """The document is one line and valid against the JUnit schema."""
    test.assertTrue(document.endswith(b"\n"), "the JUnit document ends with a line break")
    test.assertNotIn(b"\n", document[:-1], "no line break inside the JUnit document")
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        test.skipTest("xmllint is missing")
    with tempfile.NamedTemporaryFile(suffix=".xml") as f:
        f.write(document)
        f.flush()
        proc = subprocess.run([xmllint, "--noout", "--schema", str(SCHEMA), f.name],
                              capture_output=True, check=False)
    test.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))


# ---------------------------------------------------------------------------
# Golden runs of the fixture: one worker, a clock that stands still, a fixed
# wall-clock time.


@dataclass
class Scenario:
    name: str
    args: list[str]
    env: dict = field(default_factory=dict)
    status: int = 0
    logfile: bool = False  # passes --logfile and keeps the file as <name>.log
    json: bool = False
    junit: bool = False


# The passing part of the fixture.
PASSING_ONLY = ["--skip", "fails", "--skip", "throws", "--skip", "should_fail_but",
                "--skip", "mismatch"]

SCENARIOS = [
    Scenario("pretty_serial", ["--test-threads=1"] + PASSING_ONLY),
    Scenario("pretty_failures_show_output", ["--test-threads=1", "--show-output"], status=101),
    Scenario("pretty_report_time", ["-X", "experimental", "--report-time", "--test-threads=1"]
             + PASSING_ONLY, EXPERIMENTAL),
    Scenario("pretty_shuffle_from_clock", ["-X", "experimental", "--test-threads=1"]
             + PASSING_ONLY, {**EXPERIMENTAL, "CASEWORK_SHUFFLE": "1"}),
    Scenario("pretty_shuffle_seed", ["-X", "experimental", "--shuffle-seed", "7",
                                     "--test-threads=1"] + PASSING_ONLY, EXPERIMENTAL),
    Scenario("terse", ["-q", "--test-threads=1"], status=101),
    Scenario("terse_show_output", ["--format", "terse", "--show-output", "--test-threads=1"]
             + PASSING_ONLY),
    Scenario("json", ["-X", "experimental", "--format=json", "--test-threads=1"],
             EXPERIMENTAL, status=101, json=True),
    Scenario("json_show_output_report_time",
             ["-Xexperimental", "--format=json", "--show-output", "--report-time",
              "--test-threads=1"], EXPERIMENTAL, status=101, json=True),
    Scenario("junit", ["-X", "experimental", "--format=junit", "--test-threads=1"],
             EXPERIMENTAL, status=101, junit=True),
    Scenario("junit_show_output", ["-X", "experimental", "--format=junit", "--show-output",
                                   "--test-threads=1"], EXPERIMENTAL, status=101, junit=True),
    Scenario("logfile", ["--test-threads=1", "-q"], status=101, logfile=True),
    Scenario("logfile_report_time", ["-X", "experimental", "--report-time", "--test-threads=1",
                                     "-q"] + PASSING_ONLY, EXPERIMENTAL, logfile=True),
    Scenario("list_pretty", ["--list"]),
    Scenario("list_terse", ["--list", "--format=terse"]),
    Scenario("list_json", ["--list", "-X", "experimental", "--format=json"], EXPERIMENTAL,
             json=True),
    Scenario("list_json_include_ignored", ["--list", "-X", "experimental", "--format=json",
                                           "--include-ignored"], EXPERIMENTAL, json=True),
    Scenario("list_junit", ["--list", "-X", "experimental", "--format=junit"], EXPERIMENTAL),
    Scenario("list_json_kind", ["--list", "-X", "experimental", "--format=json"],
             {**EXPERIMENTAL, "CASEWORK_LIST_KIND": "1"}, json=True),
    Scenario("list_logfile", ["--list", "ignored", "digits"], logfile=True),
    Scenario("help", ["--help"]),
]


# Runs whose report file (XML_OUTPUT_FILE) is a golden file too: <name>.xml.
REPORT_SCENARIOS = [
    Scenario("report_file", ["--test-threads=1"], status=101),
]

HOSTNAME_ATTRIBUTE = re.compile(rb' hostname="[^"]*"')


def run_report_scenario(scenario: Scenario, workdir: str) -> tuple[Result, bytes]:
    """The run and its report file, with the host's name (the one value of the
    file that belongs to the machine) written as "HOST"."""
    report = os.path.join(workdir, scenario.name + ".xml")
    result = run(CONFIG.exe, scenario.args,
                 {**FIXED_CLOCK, **scenario.env, "XML_OUTPUT_FILE": report})
    with open(report, "rb") as f:
        data = f.read()
    return result, HOSTNAME_ATTRIBUTE.sub(b' hostname="HOST"', data, count=1)


def report_golden_path(scenario: Scenario) -> Path:
    return GOLDEN_DIR / (scenario.name + ".xml")


def run_scenario(scenario: Scenario, workdir: str) -> tuple[Result, bytes | None]:
    args = list(scenario.args)
    log = os.path.join(workdir, scenario.name + ".log")
    if scenario.logfile:
        args = ["--logfile", log] + args
    result = run(CONFIG.exe, args, {**FIXED_CLOCK, **scenario.env})
    logged = None
    if scenario.logfile:
        with open(log, "rb") as f:
            logged = from_text_mode(f.read())
    return result, logged


def golden_paths(scenario: Scenario) -> tuple[Path, Path]:
    return GOLDEN_DIR / (scenario.name + ".out"), GOLDEN_DIR / (scenario.name + ".log")


def golden_bytes(path: Path, json_text: bool = False) -> bytes:
    data = path.read_bytes()
    if path.name == "help.out":
        # The usage line names the program as it was started.
        data = data.replace(b"Usage: casework_fixture ",
                            b"Usage: " + program_name(CONFIG.exe).encode() + b" ", 1)
    return platform_bytes(data, json_text)


class GoldenTest(unittest.TestCase):
    """The fixture's reports in deterministic runs, byte for byte."""

    def test_scenarios(self):
        with tempfile.TemporaryDirectory() as workdir:
            for scenario in SCENARIOS:
                with self.subTest(scenario=scenario.name):
                    result, logged = run_scenario(scenario, workdir)
                    out_path, log_path = golden_paths(scenario)
                    self.assertEqual(result.stdout, golden_bytes(out_path, scenario.json))
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.status, scenario.status)
                    if scenario.logfile:
                        self.assertEqual(logged, golden_bytes(log_path))
                    if scenario.json:
                        check_json_lines(self, result.stdout)
                    if scenario.junit:
                        check_junit(self, result.stdout)

    def test_report_files(self):
        with tempfile.TemporaryDirectory() as workdir:
            for scenario in REPORT_SCENARIOS:
                with self.subTest(scenario=scenario.name):
                    result, report = run_report_scenario(scenario, workdir)
                    self.assertEqual(report, golden_bytes(report_golden_path(scenario)))
                    self.assertEqual((result.stderr, result.status), (b"", scenario.status))

    def test_json_stdout_is_lossy_utf8_of_the_captured_bytes(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--format=json", "--show-output",
                                  "--exact", "prints_odd_bytes"], {**EXPERIMENTAL, **FIXED_CLOCK})
        events = check_json_lines(self, result.stdout)
        captured = (b"quote \" backslash \\ bell \x07 esc \x1b del \x7f tab \t cr \r end\n"
                    b"bad \xff\xfe cut \xe2\x82 fine \xc3\xa9 a]]>b <?xml nul \0 after\n\n"
                    b"<![CDATA[]]> on stderr")
        self.assertEqual([e.get("stdout") for e in events if "stdout" in e],
                         [captured.decode("utf-8", "replace")])

    def test_junit_system_out_reads_back_as_the_captured_text(self):
        import xml.etree.ElementTree as ET  # pylint: disable=import-outside-toplevel
        result = run(CONFIG.exe, ["-X", "experimental", "--format=junit", "--show-output",
                                  "--exact", "prints_odd_bytes", "odd_message_fails"],
                     {**EXPERIMENTAL, **FIXED_CLOCK})
        check_junit(self, result.stdout)
        outputs = {case.get("name"): case.findtext("system-out")
                   for case in ET.fromstring(result.stdout).iter("testcase")}
        # What an XML reader sees: lossy UTF-8, C0 controls but tab, line feed and
        # carriage return replaced.
        text = ("quote \" backslash \\ bell \ufffd esc \ufffd del \x7f tab \t cr \r end\n"
                "bad \ufffd\ufffd cut \ufffd fine \u00e9 a]]>b <?xml nul \ufffd after\n\n"
                "<![CDATA[]]> on stderr")
        self.assertEqual(outputs.get("prints_odd_bytes"), text)
        self.assertIn("odd \"q\" \\ a]]>b <?x \ufffd \ufffd \x7f \ufffd\ufffd nul \ufffd end\n",
                      outputs.get("odd_message_fails") or "")


class ListingKindTest(unittest.TestCase):
    """CASEWORK_LIST_KIND adds the case kind to the json listing, and changes
    nothing else: "0" and the other listings stay as they are."""

    def test_off_and_other_formats_keep_their_bytes(self):
        cases = [
            ("list_json", ["--list", "-X", "experimental", "--format=json"], "0", True),
            ("list_json", ["--list", "-X", "experimental", "--format=json"], None, True),
            ("list_terse", ["--list", "--format=terse"], "1", False),
            ("list_pretty", ["--list"], "1", False),
            ("list_junit", ["--list", "-X", "experimental", "--format=junit"], "1", False),
        ]
        for golden, args, value, json_text in cases:
            with self.subTest(golden=golden, value=value):
                env = dict(EXPERIMENTAL)
                if value is not None:
                    env["CASEWORK_LIST_KIND"] = value
                result = run(CONFIG.exe, args, env)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (golden_bytes(GOLDEN_DIR / (golden + ".out"), json_text), b"", 0))

    def test_kind_of_each_case(self):
        result = run(CONFIG.exe, ["--list", "-X", "experimental", "--format=json",
                                  "integration", "example", "digits_2"],
                     {**EXPERIMENTAL, "CASEWORK_LIST_KIND": "yes"})
        events = check_json_lines(self, result.stdout)
        self.assertEqual([(e["name"], e["kind"]) for e in events if e.get("event") == "discovered"],
                         [("digits_2", "unit"), ("example_passes", "example"),
                          ("integration_passes", "integration")])


# ---------------------------------------------------------------------------
# The real suite


def skip_without_suite(test: unittest.TestCase) -> None:
    if not CONFIG.suite:
        test.skipTest("no --suite given")


def suite_lines(*names: str, word: bytes = b"ok") -> bytes:
    return b"".join(b"test " + n.encode() + b" ... " + word + b"\n" for n in names)


class SuiteTest(unittest.TestCase):
    """github_ingest_tests run as its users run it."""

    def setUp(self):
        skip_without_suite(self)

    def assert_report(self, result: Result, body: bytes, passed: int, filtered: int,
                      ignored: int = 0, n: int | None = None):
        n = passed + ignored if n is None else n
        expected = running(n) + body + summary(passed, 0, ignored, filtered,
                                               suite_time_of(result.stdout))
        self.assertEqual(result.stdout, expected)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.status, 0)

    def test_default_run(self):
        result = run(CONFIG.suite, [])
        # Parallel by default: the two lines come in completion order.
        first = suite_lines(SUITE_FIRST, SUITE_SECOND)
        second = suite_lines(SUITE_SECOND, SUITE_FIRST)
        body = second if result.stdout.startswith(running(2) + second) else first
        self.assert_report(result, body, 2, 0)

    def test_serial_run_is_in_table_order(self):
        for args, env in (["--test-threads=1"], {}), ([], {"CASEWORK_THREADS": "1"}):
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND), 2, 0)

    def test_selection(self):
        both = suite_lines(SUITE_FIRST, SUITE_SECOND)
        table = [
            (["github_ingest_tests"], suite_lines(SUITE_SECOND), 1),
            (["github_ingest"], both, 2),
            (["--exact", "github_ingest"], b"", 0),
            (["--exact", SUITE_FIRST], suite_lines(SUITE_FIRST), 1),
            ([SUITE_SECOND, "--exact", SUITE_FIRST], both, 2),
            (["no_such_case"], b"", 0),
            (["computes", "mapping"], both, 2),
            (["github", "--skip", "computes"], suite_lines(SUITE_FIRST), 1),
            (["--skip", "mapping", "--skip", "computes"], b"", 0),
            (["--skip", "github_ingest_tests", "--exact"], both, 2),
            (["GITHUB"], b"", 0),
            (["--ignored"], b"", 0),
            (["--include-ignored"], both, 2),
            (["--", "--list"], b"", 0),
            (["-"], b"", 0),
            (["--bench", "--test"], both, 2),
            (["--test"], both, 2),
        ]
        for args, body, passed in table:
            with self.subTest(args=args):
                result = run(CONFIG.suite, ["--test-threads=1"] + args)
                self.assert_report(result, body, passed, 2 - passed)

    def test_bench_without_test_reports_every_case_ignored(self):
        for threads in ("1", "2"):
            with self.subTest(threads=threads):
                result = run(CONFIG.suite, ["--bench", "--test-threads", threads])
                self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND,
                                                       word=b"ignored"), 0, 0, ignored=2)

    def test_terse(self):
        for args in (["-q"], ["--q"], ["--quiet"], ["--format=terse"], ["--format", "terse"]):
            with self.subTest(args=args):
                result = run(CONFIG.suite, args)
                self.assertEqual(result.stdout, running(2) + b".." +
                                 summary(2, 0, 0, 0, suite_time_of(result.stdout)))
                self.assertEqual((result.stderr, result.status), (b"", 0))

    def test_q_with_format_pretty_is_pretty(self):
        result = run(CONFIG.suite, ["-q", "--format", "pretty", "--test-threads=1"])
        self.assert_report(result, suite_lines(SUITE_FIRST, SUITE_SECOND), 2, 0)

    def test_listing(self):
        lines = (SUITE_FIRST + ": test\n" + SUITE_SECOND + ": test\n").encode()
        table = [
            (["--list"], {}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list", "computes"], {}, SUITE_SECOND.encode() + b": test\n\n1 test, 0 benchmarks\n"),
            (["--list", "--ignored"], {}, b"0 tests, 0 benchmarks\n"),
            (["--list", "-q"], {}, lines),
            (["--list", "--format=terse"], {}, lines),
            (["--list", "-Xexperimental", "--format=junit"], EXPERIMENTAL,
             lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list", "--color=always"], {}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list"], {"CASEWORK_THREADS": "abc"}, lines + b"\n2 tests, 0 benchmarks\n"),
            (["--list"], {"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "x"},
             lines + b"\n2 tests, 0 benchmarks\n"),
        ]
        for args, env, expected in table:
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_json_listing(self):
        result = run(CONFIG.suite, ["--list", "-X", "experimental", "--format", "json"],
                     EXPERIMENTAL)
        path = host_path(SUITE_SOURCE).replace("\\", "\\\\")
        expected = (
            '{ "type": "suite", "event": "discovery" }\n'
            f'{{ "type": "test", "event": "discovered", "name": "{SUITE_FIRST}", '
            f'"ignore": false, "ignore_message": "", "source_path": "{path}", '
            '"start_line": 8, "start_col": 4, "end_line": 8, "end_col": 63 }\n'
            f'{{ "type": "test", "event": "discovered", "name": "{SUITE_SECOND}", '
            f'"ignore": false, "ignore_message": "", "source_path": "{path}", '
            '"start_line": 50, "start_col": 4, "end_line": 50, "end_col": 67 }\n'
            '{ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, '
            '"total": 2, "ignored": 0 }\n').encode()
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
        check_json_lines(self, result.stdout)

    def test_json_run(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--format=json", "--test-threads=1"],
                     EXPERIMENTAL)
        check_json_lines(self, result.stdout)
        exec_time = json_time(result.stdout.rstrip(b"\n").rsplit(b"\n", 1)[-1])
        expected = (
            b'{ "type": "suite", "event": "started", "test_count": 2 }\n'
            b'{ "type": "test", "event": "started", "name": "' + SUITE_FIRST.encode() + b'" }\n'
            b'{ "type": "test", "name": "' + SUITE_FIRST.encode() + b'", "event": "ok" }\n'
            b'{ "type": "test", "event": "started", "name": "' + SUITE_SECOND.encode() + b'" }\n'
            b'{ "type": "test", "name": "' + SUITE_SECOND.encode() + b'", "event": "ok" }\n'
            b'{ "type": "suite", "event": "ok", "passed": 2, "failed": 0, "ignored": 0, '
            b'"measured": 0, "filtered_out": 0, "exec_time": ' + exec_time + b' }\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_junit_run(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--format=junit", "--test-threads=1"],
                     EXPERIMENTAL)
        expected = (
            b'<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            b'package="test" id="0" errors="0" failures="0" tests="2" skipped="0" >'
            b'<testcase classname="integration" name="' + SUITE_FIRST.encode() +
            b'" time="0"/><testcase classname="integration" name="' + SUITE_SECOND.encode() +
            b'" time="0"/><system-out/><system-err/></testsuite></testsuites>\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
        check_junit(self, result.stdout)

    def test_logfile(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "run.log")
            with open(log, "wb") as f:
                f.write(b"old contents that must go\n" * 10)
            result = run(CONFIG.suite, ["--test-threads=1", "--logfile", log])
            expected = (b"warning: `--logfile` is deprecated" + running(2)
                        + suite_lines(SUITE_FIRST, SUITE_SECOND)
                        + summary(2, 0, 0, 0, suite_time_of(result.stdout)))
            self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(from_text_mode(f.read()), b"ok " + SUITE_FIRST.encode() + b"\nok " +
                                 SUITE_SECOND.encode() + b"\n")

    def test_logfile_that_cannot_be_created_is_an_output_error(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "no_such_dir", "run.log")
            for args in (["--logfile", log], ["--list", "--logfile", log]):
                with self.subTest(args=args):
                    result = run(CONFIG.suite, args)
                    self.assertEqual(result.status, 101)
                    self.assertTrue(result.stderr.startswith(
                        b"error: io error when listing tests: "), result.stderr)
                    self.assertTrue(result.stderr.endswith(b"\n"))
                    self.assertGreater(len(result.stderr),
                                       len(b"error: io error when listing tests: \n"))

    def test_report_that_cannot_be_written_is_an_output_error(self):
        if CONFIG.windows or not os.path.exists("/dev/full"):
            self.skipTest("needs /dev/full")
        for args in ([], ["--list"], ["-q"], ["--list", "--format=terse"]):
            with self.subTest(args=args):
                argv, executable, cwd = command(CONFIG.suite, args)
                with open("/dev/full", "wb") as full:
                    proc = subprocess.run(argv, executable=executable, cwd=cwd,
                                          env=clean_environment(), stdout=full,
                                          stderr=subprocess.PIPE, timeout=60, check=False)
                self.assertEqual((proc.stderr, proc.returncode),
                                 (b"error: io error when listing tests: " +
                                  os.strerror(28).encode() + b"\n", 101))

    def test_help(self):
        expected = golden_bytes(GOLDEN_DIR / "help.out").replace(
            b"Usage: " + program_name(CONFIG.exe).encode() + b" ",
            b"Usage: " + program_name(CONFIG.suite).encode() + b" ", 1)
        for args in (["--help"], ["-h"], ["-qh"], ["--help", "--color", "bogus"],
                     ["--list", "--help", "--test-threads=0"]):
            with self.subTest(args=args):
                result = run(CONFIG.suite, args, {"CASEWORK_THREADS": "abc"})
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))


class SuiteCommandLineTest(unittest.TestCase):
    """Usage errors, the experimental gate and the environment, on the real suite."""

    def setUp(self):
        skip_without_suite(self)

    def assert_usage_error(self, args, message: bytes, env=None):
        result = run(CONFIG.suite, args, env)
        self.assertEqual((result.stdout, result.stderr, result.status), (b"", message, 101))

    def test_usage_errors(self):
        big = "99999999999999999999999"
        table = [
            (["--no-such-option"], "Unrecognized option: 'no-such-option'"),
            (["--help", "--nosuch"], "Unrecognized option: 'nosuch'"),
            (["-Z"], "Unrecognized option: 'Z'"),
            (["-qZh"], "Unrecognized option: 'Z'"),
            (["--Z"], "Unrecognized option: 'Z'"),
            (["--bogus", "--alsobogus"], "Unrecognized option: 'bogus'"),
            (["--list=yes", "--bogus"], "Option 'list' does not take an argument"),
            (["--list="], "Option 'list' does not take an argument"),
            (["--q=1"], "Option 'q' does not take an argument"),
            (["--test-threads"], "Argument to option 'test-threads' missing"),
            (["--skip"], "Argument to option 'skip' missing"),
            (["--logfile"], "Argument to option 'logfile' missing"),
            (["-X"], "Argument to option 'X' missing"),
            (["--exact", "--exact"], "Option 'exact' given more than once"),
            (["-h", "--help"], "Option 'help' given more than once"),
            (["-q", "--quiet"], "Option 'quiet' given more than once"),
            (["--list", "--exact", "--list", "--exact"], "Option 'list' given more than once"),
            (["--color=never", "--color", "never"], "Option 'color' given more than once"),
            (["-Xexperimental", "-X", "experimental"], "Option 'X' given more than once"),
            (["--include-ignored", "--ignored"],
             "the options --include-ignored and --ignored are mutually exclusive"),
            (["--test-threads=0"], "argument for --test-threads must not be 0"),
            (["--test-threads", "--exact"],
             "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"),
            (["--test-threads="],
             "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"),
            (["--test-threads", "-1"],
             "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"),
            (["--test-threads", big],
             "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"),
            (["--color=bogus"], "argument for --color must be auto, always, or never (was bogus)"),
            (["--color", "Always"], "argument for --color must be auto, always, or never (was Always)"),
            (["--format=xml"], "argument for --format must be pretty, terse, json or junit (was xml)"),
            (["--format", ""], "argument for --format must be pretty, terse, json or junit (was )"),
        ]
        for args, message in table:
            with self.subTest(args=args):
                self.assert_usage_error(args, usage_error(message))

    def test_shuffle_seed_numbers(self):
        env = EXPERIMENTAL
        for value, reason in (("abc", "invalid digit found in string"),
                              ("", "cannot parse integer from empty string"),
                              ("18446744073709551616", "number too large to fit in target type"),
                              ("-1", "invalid digit found in string")):
            with self.subTest(value=value):
                self.assert_usage_error(
                    ["-X", "experimental", "--shuffle-seed", value],
                    usage_error(f"argument for --shuffle-seed must be a number (error: {reason})"),
                    env)

    def test_experimental_gate(self):
        refusals = [
            (["--force-run-in-process"], experimental_refusal("force-run-in-process")),
            (["--exclude-expected-failures"], experimental_refusal("exclude-expected-failures")),
            (["--fail-fast"], experimental_refusal("fail-fast")),
            (["--report-time"], experimental_refusal("report-time")),
            (["--ensure-time"], experimental_refusal("ensure-time")),
            (["--shuffle"], experimental_refusal("shuffle")),
            (["--shuffle-seed", "1"], experimental_refusal("shuffle-seed", "option")),
            (["--format=json"], experimental_refusal("json", "format")),
            (["--format", "junit"], experimental_refusal("junit", "format")),
            # The first refused flag in the gate's order, whatever the order of the words.
            (["--ensure-time", "--report-time", "--fail-fast", "--exclude-expected-failures",
              "--force-run-in-process"], experimental_refusal("force-run-in-process")),
            (["--shuffle", "--ensure-time"], experimental_refusal("ensure-time")),
            (["--format=json", "--shuffle"], experimental_refusal("shuffle")),
        ]
        for args, message in refusals:
            for env in ({}, EXPERIMENTAL):
                with self.subTest(args=args, env=env):
                    self.assert_usage_error(args, message, env)
        switch_refused = usage_error(
            "the option `X` is only accepted on an experimental build (set CASEWORK_EXPERIMENTAL)")
        self.assert_usage_error(["-X", "experimental"], switch_refused)
        self.assert_usage_error(["-Xexperimental", "--format=json"], switch_refused)
        self.assert_usage_error(["-X", "other", "--format=json"], switch_refused)
        self.assert_usage_error(["-X", "Experimental"], usage_error(
            "unrecognized value for -X: Experimental (the only value is experimental)"),
            EXPERIMENTAL)
        self.assert_usage_error(["-X", "", "--format=json"], usage_error(
            "unrecognized value for -X:  (the only value is experimental)"), EXPERIMENTAL)

    def test_every_experimental_option_is_accepted_with_the_switch(self):
        serial = suite_lines(SUITE_FIRST, SUITE_SECOND)
        for args in (["--force-run-in-process"], ["--exclude-expected-failures"],
                     ["--fail-fast"], ["--shuffle-seed=3", "--exact", SUITE_FIRST]):
            for env in (EXPERIMENTAL, {"CASEWORK_EXPERIMENTAL": ""}):
                with self.subTest(args=args, env=env):
                    result = run(CONFIG.suite, ["-X", "experimental", "--test-threads=1"] + args,
                                 env)
                    if "--shuffle-seed=3" in args:
                        expected = (b"\nrunning 1 test (shuffle seed: 3)\n" +
                                    suite_lines(SUITE_FIRST))
                        expected += summary(1, 0, 0, 1, suite_time_of(result.stdout))
                    else:
                        expected = (running(2) + serial +
                                    summary(2, 0, 0, 0, suite_time_of(result.stdout)))
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (expected, b"", 0))

    def test_report_time_shows_case_times(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--report-time", "--test-threads=1"],
                     EXPERIMENTAL)
        times = re.findall(rb" <([0-9]+\.[0-9]{3})s>\n", result.stdout)
        self.assertEqual(len(times), 2, result.stdout)
        expected = (running(2) + b"test " + SUITE_FIRST.encode() + b" ... ok <" + times[0] +
                    b"s>\ntest " + SUITE_SECOND.encode() + b" ... ok <" + times[1] + b"s>\n" +
                    summary(2, 0, 0, 0, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def assert_setting_error(self, args, env, message: bytes):
        result = run(CONFIG.suite, args, env)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.status, 101)
        lines = result.stderr.split(b"\n")
        self.assertEqual(lines[0], b"", result.stderr)
        self.assertRegex(lines[1] if len(lines) > 1 else b"",
                         rb"^thread 'main' \([0-9]+\) failed at .+:[0-9]+:[0-9]+:$")
        self.assertEqual(b"\n".join(lines[2:]), message + b"\n" + BACKTRACE_NOTE)

    def test_invalid_settings_stop_the_invocation(self):
        x = ["-X", "experimental"]
        table = [
            ([], {"CASEWORK_THREADS": "abc"}, b"CASEWORK_THREADS is `abc`, should be a positive integer."),
            ([], {"CASEWORK_THREADS": "0"}, b"CASEWORK_THREADS is `0`, should be a positive integer."),
            ([], {"CASEWORK_THREADS": ""}, b"CASEWORK_THREADS is ``, should be a positive integer."),
            (x, {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "abc"},
             b"CASEWORK_SHUFFLE_SEED is `abc`, should be a number."),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "100"},
             b"Duration variable CASEWORK_TIME_UNIT expected to have 2 numbers separated by "
             b"comma, but got 100"),
            (x + ["--ensure-time"], {**EXPERIMENTAL, "CASEWORK_TIME_INTEGRATION": "10,x"},
             b"Duration value in variable CASEWORK_TIME_INTEGRATION is expected to be a number, "
             b"but got x"),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_EXAMPLE": "y,10"},
             b"Duration value in variable CASEWORK_TIME_EXAMPLE is expected to be a number, "
             b"but got y"),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "20,10"},
             b"Test execution warn time should be less or equal to the critical time"),
            # The test engine's shard settings.
            ([], {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "2"},
             b"TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2)."),
            ([], {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "x"},
             b"TEST_SHARD_INDEX is `x`, should be a number below TEST_TOTAL_SHARDS (3)."),
            ([], {"TEST_TOTAL_SHARDS": "3"},
             b"TEST_SHARD_INDEX is not set, should be a number below TEST_TOTAL_SHARDS (3)."),
            ([], {"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is `0`, should be a positive integer."),
            ([], {"TEST_TOTAL_SHARDS": "many", "TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is `many`, should be a positive integer."),
            ([], {"TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is not set, but TEST_SHARD_INDEX is `0`; both are needed to "
             b"run one shard."),
            ([], {"CASEWORK_CASE_TIMEOUT": "abc"},
             b"CASEWORK_CASE_TIMEOUT is `abc`, should be a number of seconds."),
            ([], {"CASEWORK_CASE_TIMEOUT": "-1"},
             b"CASEWORK_CASE_TIMEOUT is `-1`, should be a number of seconds."),
            ([], {"CASEWORK_CASE_TIMEOUT": "1e3"},
             b"CASEWORK_CASE_TIMEOUT is `1e3`, should be a number of seconds."),
            # Read in the order unit, integration, example.
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_EXAMPLE": "1",
                                     "CASEWORK_TIME_UNIT": "5,x"},
             b"Duration value in variable CASEWORK_TIME_UNIT is expected to be a number, "
             b"but got x"),
        ]
        for args, env, message in table:
            with self.subTest(args=args, env=env):
                self.assert_setting_error(args, env, message)

    def test_settings_that_are_not_read(self):
        serial = suite_lines(SUITE_FIRST, SUITE_SECOND)
        table = [
            (["--test-threads=1"], {"CASEWORK_THREADS": "abc"}),
            (["--test-threads=1"], {"CASEWORK_SHUFFLE_SEED": "abc", "CASEWORK_SHUFFLE": "1"}),
            (["--test-threads=1"], {"CASEWORK_TIME_UNIT": "abc"}),
            (["--test-threads=1", "-X", "experimental"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "abc"}),
            (["--test-threads=1", "-X", "experimental", "--shuffle-seed=0", "--exact",
              SUITE_FIRST, SUITE_SECOND], {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "abc"}),
            (["--test-threads=1"], {"CASEWORK_CASE_STACK": "not a number"}),
            (["--test-threads=1"], {"CASEWORK_SHUFFLE": "0", "CASEWORK_NOCAPTURE": "0"}),
            (["--test-threads=1"], {"CASEWORK_CASE_TIMEOUT": "0"}),
            (["--test-threads=1"], {"CASEWORK_CASE_TIMEOUT": "30.5"}),
            (["--test-threads=1", "-X", "experimental"], {**EXPERIMENTAL, "CASEWORK_SHUFFLE": "0"}),
        ]
        for args, env in table:
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                head = running(2)
                if "--shuffle-seed=0" in args:
                    head = b"\nrunning 2 tests (shuffle seed: 0)\n"
                    # The order for seed 0 is the harness's own; take it from the lines.
                    body = serial if result.stdout.startswith(head + serial) else \
                        suite_lines(SUITE_SECOND, SUITE_FIRST)
                else:
                    body = serial
                expected = head + body + summary(2, 0, 0, 0, suite_time_of(result.stdout))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_setting_that_is_not_text_counts_as_absent(self):
        if CONFIG.windows or os.name != "posix":
            self.skipTest("byte-valued environment values need a POSIX host")
        env = {k.encode(): v.encode() for k, v in clean_environment().items()}
        env[b"CASEWORK_THREADS"] = b"\xff\xfe"
        argv, executable, cwd = command(CONFIG.suite, [])
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=env,
                              capture_output=True, timeout=60, check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith(running(2)), proc.stdout)


# ---------------------------------------------------------------------------
# The fixture's command line


def fixture_line(name: str, word: str = "ok") -> bytes:
    return f"test {name} ... {word}\n".encode()


FIXTURE_TABLE_SIZE = 33


class CommandLineTest(unittest.TestCase):
    """Selection of ignored and expected-failure cases, capture settings."""

    def run_fixture(self, args, env=None):
        return run(CONFIG.exe, ["--test-threads=1"] + args, {**FIXED_CLOCK, **(env or {})})

    def test_ignored_modes(self):
        ignored = ["ignored_plain", "ignored_with_reason"]
        table = [
            (["ignored"], b"".join(fixture_line(n, "ignored") for n in ignored), 0, 2),
            (["--include-ignored", "ignored"], b"".join(fixture_line(n) for n in ignored), 2, 0),
            (["--ignored"], b"".join(fixture_line(n) for n in ignored), 2, 0),
            (["--ignored", "plain"], fixture_line("ignored_plain"), 1, 0),
            (["--ignored", "digits"], b"", 0, 0),
            (["--bench", "--ignored"], b"".join(fixture_line(n, "ignored") for n in ignored), 0, 2),
        ]
        for args, body, passed, ignored_count in table:
            with self.subTest(args=args):
                result = self.run_fixture(args)
                n = passed + ignored_count
                expected = running(n) + body + summary(passed, 0, ignored_count,
                                                       FIXTURE_TABLE_SIZE - n, b"0.00")
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_exclude_expected_failures(self):
        result = self.run_fixture(["-X", "experimental", "--exclude-expected-failures",
                                   "should_fail", "digits"], EXPERIMENTAL)
        expected = (running(2) + fixture_line("digits_10") + fixture_line("digits_2") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_expected_failures_that_pass(self):
        result = self.run_fixture(["should_fail_no_text", "should_fail_text_matches"])
        expected = (running(2) + fixture_line("should_fail_no_text") +
                    fixture_line("should_fail_text_matches") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_capture_off(self):
        out = b"passing case writes to stdout\n"
        err = b"passing case writes to stderr\n"
        table = [
            (["--no-capture"], {}),
            (["--nocapture"], {}),
            ([], {"CASEWORK_NOCAPTURE": "1"}),
            ([], {"CASEWORK_NOCAPTURE": "yes"}),
            (["--show-output"], {"CASEWORK_NOCAPTURE": ""}),
        ]
        for args, env in table:
            with self.subTest(args=args, env=env):
                result = self.run_fixture(args + ["--exact", "prints_and_passes"], env)
                expected = (running(1) + b"test prints_and_passes ... " + out + b"ok\n" +
                            (b"\nsuccesses:\n\nsuccesses:\n    prints_and_passes\n"
                             if "--show-output" in args else b"") +
                            summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, err, 0))

    def test_capture_on(self):
        for env in ({}, {"CASEWORK_NOCAPTURE": "0"}):
            with self.subTest(env=env):
                result = self.run_fixture(["--show-output", "--exact", "prints_and_passes"], env)
                expected = (running(1) + fixture_line("prints_and_passes") +
                            b"\nsuccesses:\n\n---- prints_and_passes stdout ----\n"
                            b"passing case writes to stdout\npassing case writes to stderr\n"
                            b"\n\nsuccesses:\n    prints_and_passes\n" +
                            summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_shuffle_before_1970_stops_the_run(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--shuffle"],
                     {**EXPERIMENTAL, **FIXED_CLOCK, "FIXTURE_BEFORE_EPOCH": "1"})
        self.assertEqual((result.stdout, result.status), (b"", 101))
        lines = result.stderr.split(b"\n")
        self.assertRegex(lines[1] if len(lines) > 1 else b"",
                         rb"^thread 'main' \([0-9]+\) failed at .+:[0-9]+:[0-9]+:$")
        self.assertEqual([lines[0]] + lines[2:], [b"", b"Failed to get system time",
                                                   BACKTRACE_NOTE[:-1], b""])

    def test_shuffle_is_the_same_for_the_same_seed_and_selection(self):
        args = ["-X", "experimental", "--shuffle-seed", "12345"] + PASSING_ONLY
        first = self.run_fixture(args, EXPERIMENTAL)
        again = self.run_fixture(args, EXPERIMENTAL)
        from_setting = self.run_fixture(["-X", "experimental"] + PASSING_ONLY,
                                        {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "12345"})
        self.assertEqual(first.stdout, again.stdout)
        self.assertEqual(first.stdout, from_setting.stdout)
        self.assertTrue(first.stdout.startswith(b"\nrunning 22 tests (shuffle seed: 12345)\n"),
                        first.stdout)
        unshuffled = self.run_fixture(PASSING_ONLY)
        names = sorted(re.findall(rb"^test (\S+) \.\.\. ", first.stdout, re.M))
        self.assertEqual(names, re.findall(rb"^test (\S+) \.\.\. ", unshuffled.stdout, re.M))
        self.assertNotEqual(first.stdout, unshuffled.stdout.replace(
            b"running 22 tests\n", b"running 22 tests (shuffle seed: 12345)\n"))


# ---------------------------------------------------------------------------
# Report behaviour that the golden files cannot show


def many_failure_report(number: bytes) -> bytes:
    return failure_report("wrap_150_fails", number, MANY_SOURCE, "WRAP_FAILURE_CHECK",
                          "casework::check", b"wrap failure")


MANY_TABLE_SIZE = 32 + 252


class ReportTest(unittest.TestCase):

    def test_capture_of_parallel_printing_cases(self):
        result = run(CONFIG.many, ["--test-threads=8", "--show-output", "print_"])
        order = [n.decode() for n in re.findall(rb"^test (print_[0-9]{2}) \.\.\. ok$",
                                                result.stdout, re.M)]
        names = [f"print_{i:02d}" for i in range(32)]
        self.assertEqual(sorted(order), names, result.stdout)

        def block(name: str) -> bytes:
            return b"".join(f"{name} out {k}\n{name} err {k}\n".encode() for k in range(40))

        expected = (running(32) + b"".join(fixture_line(n) for n in order) +
                    b"\nsuccesses:\n\n" +
                    b"".join(b"---- " + n.encode() + b" stdout ----\n" + block(n) + b"\n"
                             for n in order) +
                    b"\nsuccesses:\n" + b"".join(b"    " + n.encode() + b"\n" for n in names) +
                    summary(32, 0, 0, MANY_TABLE_SIZE - 32, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, expected)
        self.assertEqual((result.stderr, result.status), (b"", 0))

    def test_terse_wraps_after_87_marks(self):
        result = run(CONFIG.many, ["-q", "--test-threads=1", "wrap_"])
        total = 252
        marks = (b"." * 87 + b" 87/252\n" +          # wrap_000 .. wrap_086
                 b"." * 14 + b"i" + b"." * 50 +       # wrap_087 .. wrap_150
                 b" 152/252\n" + b"wrap_150_fails --- FAILED\n" +
                 b"." * 87 + b" 240/252\n" +          # wrap_151 .. wrap_237
                 b"." * 12)                          # wrap_238 .. wrap_249
        report = many_failure_report(thread_number(result.stdout, "wrap_150_fails"))
        expected = (running(total) + marks +
                    b"\nfailures:\n\n---- wrap_150_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    wrap_150_fails\n" +
                    summary(250, 1, 1, MANY_TABLE_SIZE - total, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_parallel_results_come_in_completion_order(self):
        result = run(CONFIG.exe, ["--test-threads=2", "--exact", "pauses_when_asked",
                                  "prints_and_passes"], {"FIXTURE_PAUSE_MS": "1000"})
        expected = (running(2) + fixture_line("prints_and_passes") +
                    fixture_line("pauses_when_asked") +
                    summary(2, 0, 0, FIXTURE_TABLE_SIZE - 2, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_serial_run_shows_the_case_name_before_the_case_ends(self):
        argv, executable, cwd = command(CONFIG.exe, ["--test-threads=1", "--exact",
                                                     "pauses_when_asked"])
        proc = subprocess.Popen(argv, executable=executable, cwd=cwd,
                                env=clean_environment({"FIXTURE_PAUSE_MS": "1500"}),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        head = running(1) + b"test pauses_when_asked ... "
        seen = b""
        try:
            deadline = time.monotonic() + 30
            while len(seen) < len(head) and time.monotonic() < deadline:
                ready, _, _ = select.select([proc.stdout], [], [], 1)
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 4096)
                    if not chunk:
                        break
                    seen += chunk
            shown_at = time.monotonic()
            seen = from_text_mode(seen)
            self.assertEqual(seen, head, "the case line before its outcome")
            self.assertIsNone(proc.poll(), "the case is still running")
            rest, err = proc.communicate(timeout=30)
            self.assertGreater(time.monotonic() - shown_at, 0.5)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        stdout = seen + from_text_mode(rest)
        err = from_text_mode(err)
        self.assertEqual(stdout, head + b"ok\n" + summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1,
                                                          suite_time_of(stdout)))
        self.assertEqual((err, proc.returncode), (b"", 0))

    def test_failing_case_reports_its_captured_output(self):
        result = run(CONFIG.exe, ["--test-threads=2", "--exact", "prints_both_and_fails",
                                  "digits_2"])
        number = thread_number(result.stdout, "prints_both_and_fails")
        report = failure_report("prints_both_and_fails", number, FIXTURE_SOURCE,
                                "PRINTS_BOTH_CHECK", "casework::eq",
                                b"assertion `left == right` failed\n  left: 1\n right: 2")
        lines = re.findall(rb"^test \S+ \.\.\. (?:ok|FAILED)\n", result.stdout, re.M)
        expected = (running(2) + b"".join(lines) +
                    b"\nfailures:\n\n---- prints_both_and_fails stdout ----\n"
                    b"out line 1\nerr line 1\nout line 2, no line break" + report + b"\n" +
                    b"\nfailures:\n    prints_both_and_fails\n" +
                    summary(1, 1, 0, FIXTURE_TABLE_SIZE - 2, suite_time_of(result.stdout)))
        self.assertEqual(sorted(lines), [b"test digits_2 ... ok\n",
                                         b"test prints_both_and_fails ... FAILED\n"])
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_ensure_time_fails_a_slow_case(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--ensure-time", "--test-threads=1",
                                  "sleeps_past_unit", "integration_passes"], EXPERIMENTAL)
        times = re.findall(rb" <([0-9]+\.[0-9]{3})s>\n", result.stdout)
        self.assertEqual(len(times), 3, result.stdout)
        self.assertLess(float(times[0]), 0.5)
        self.assertGreaterEqual(float(times[1]), 0.1)
        self.assertGreaterEqual(float(times[2]), 0.05)
        self.assertLess(float(times[2]), 0.1)
        expected = (running(3) +
                    b"test integration_passes ... ok <" + times[0] + b"s>\n"
                    b"test sleeps_past_unit_critical ... FAILED (time limit exceeded) <" +
                    times[1] + b"s>\n"
                    b"test sleeps_past_unit_warn ... ok <" + times[2] + b"s>\n"
                    b"\nfailures (time limit exceeded):\n"
                    b"\nfailures (time limit exceeded):\n    sleeps_past_unit_critical\n" +
                    summary(2, 1, 0, FIXTURE_TABLE_SIZE - 3, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def test_ensure_time_in_json_terse_and_junit(self):
        args = ["-X", "experimental", "--ensure-time", "--test-threads=1", "--exact",
                "sleeps_past_unit_critical"]
        json_run = run(CONFIG.exe, args + ["--format=json"], EXPERIMENTAL)
        events = check_json_lines(self, json_run.stdout)
        self.assertEqual(len(events), 4, json_run.stdout)
        lines = json_run.stdout.split(b"\n")
        case_time = json_time(lines[2]) if len(lines) > 3 else b""
        suite_time = json_time(lines[3]) if len(lines) > 3 else b""
        self.assertGreaterEqual(events[2].get("exec_time", 0), 0.1)
        self.assertEqual(json_run.stdout, (
            b'{ "type": "suite", "event": "started", "test_count": 1 }\n'
            b'{ "type": "test", "event": "started", "name": "sleeps_past_unit_critical" }\n'
            b'{ "type": "test", "name": "sleeps_past_unit_critical", "event": "failed", '
            b'"exec_time": ' + case_time + b', "reason": "time limit exceeded" }\n'
            b'{ "type": "suite", "event": "failed", "passed": 0, "failed": 1, "ignored": 0, '
            b'"measured": 0, "filtered_out": %d, "exec_time": ' % (FIXTURE_TABLE_SIZE - 1) + suite_time + b' }\n'))
        self.assertEqual(json_run.status, 101)

        terse = run(CONFIG.exe, args + ["-q"], EXPERIMENTAL)
        self.assertEqual(terse.stdout, running(1) +
                         b"sleeps_past_unit_critical --- FAILED\n\nfailures:\n\nfailures:\n" +
                         summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, suite_time_of(terse.stdout)))
        self.assertEqual(terse.status, 101)

        junit = run(CONFIG.exe, args + ["--format=junit"], EXPERIMENTAL)
        m = re.search(rb'time="([0-9.]+)"', junit.stdout)
        case_time = m.group(1) if m else b"<no time>"
        self.assertEqual(junit.stdout, (
            b'<?xml version="1.0" encoding="UTF-8"?><testsuites><testsuite name="test" '
            b'package="test" id="0" errors="0" failures="1" tests="1" skipped="0" >'
            b'<testcase classname="' + junit_classname(junit.stdout) + b'" '
            b'name="sleeps_past_unit_critical" time="' + case_time + b'">'
            b'<failure type="timeout"/></testcase><system-out/><system-err/></testsuite>'
            b'</testsuites>\n'))
        check_junit(self, junit.stdout)

    def test_fail_fast_serial(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--fail-fast", "--test-threads=1"],
                     {**EXPERIMENTAL, **FIXED_CLOCK})
        number = thread_number(result.stdout, "eq_count_fails")
        report = failure_report("eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                                "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 4")
        expected = (running(FIXTURE_TABLE_SIZE) + fixture_line("Capital_passes") +
                    fixture_line("digits_10") + fixture_line("digits_2") +
                    fixture_line("eq_count_fails", "FAILED") +
                    b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    eq_count_fails\n" + summary(3, 1, 0, 0, b"0.00"))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_fail_fast_does_not_wait_for_running_cases(self):
        result = run(CONFIG.exe, ["-X", "experimental", "--fail-fast", "--test-threads=2",
                                  "--exact", "eq_count_fails", "pauses_when_asked",
                                  "prints_and_passes"],
                     {**EXPERIMENTAL, "FIXTURE_PAUSE_MS": "5000"})
        number = thread_number(result.stdout, "eq_count_fails")
        report = failure_report("eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                                "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 4")
        expected = (running(3) + fixture_line("eq_count_fails", "FAILED") +
                    b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    eq_count_fails\n" +
                    summary(0, 1, 0, FIXTURE_TABLE_SIZE - 3, suite_time_of(result.stdout)))
        self.assertEqual(result.stdout, platform_bytes(expected))
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertLess(result.seconds, 4.0, "the run ends without waiting for the paused case")

    def test_colour_always_when_piped(self):
        args = ["--color=always", "--test-threads=1", "--exact", "digits_2",
                "eq_count_fails", "ignored_plain"]
        if CONFIG.windows:
            # Not a console: the standard ANSI sequences.
            terms = [(None, b"\x1b[32m", b"\x1b[31m", b"\x1b[33m", b"\x1b[0m")]
        else:
            terms = [("xterm-256color",) + terminfo_colours("xterm-256color"),
                     ("no-such-terminal", b"\x1b[32m", b"\x1b[31m", b"\x1b[33m", b"\x1b[0m")]
        for term, green, red, yellow, reset in terms:
            with self.subTest(term=term):
                env = {**FIXED_CLOCK}
                if term:
                    env["TERM"] = term
                result = run(CONFIG.exe, args, env)
                number = thread_number(result.stdout, "eq_count_fails")
                report = failure_report(
                    "eq_count_fails", number, FIXTURE_SOURCE, "TC(eq_count_fails)",
                    "casework::eq", b"assertion `left == right` failed\n  left: 3\n right: 4")
                expected = (running(3) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                            b"test eq_count_fails ... " + red + b"FAILED" + reset + b"\n" +
                            b"test ignored_plain ... " + yellow + b"ignored" + reset + b"\n" +
                            b"\nfailures:\n\n---- eq_count_fails stdout ----\n" + report +
                            b"\n\nfailures:\n    eq_count_fails\n" +
                            b"\ntest result: " + red + b"FAILED" + reset +
                            b". 1 passed; 1 failed; 1 ignored; 0 measured; %d filtered out; "
                            b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 3))
                self.assertEqual(result.stdout, platform_bytes(expected))
                self.assertEqual((result.stderr, result.status), (b"", 101))


class WindowsLineBreakTest(unittest.TestCase):
    """The Windows program writes its report and log file as on Linux."""

    def test_reports_are_written_in_binary_mode(self):
        if not CONFIG.windows:
            self.skipTest("Windows build only")
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "run.log")
            result = run(CONFIG.exe, ["--test-threads=1", "--exact", "digits_2", "--logfile",
                                      log], FIXED_CLOCK, raw=True)
            self.assertEqual(result.stdout, b"warning: `--logfile` is deprecated" + running(1) +
                             fixture_line("digits_2") + summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"ok digits_2\n")
        result = run(CONFIG.exe, ["--no-such-option"], raw=True)
        self.assertEqual(result.stderr, usage_error("Unrecognized option: 'no-such-option'"))


ANSI = {"green": b"\x1b[32m", "red": b"\x1b[31m", "yellow": b"\x1b[33m", "reset": b"\x1b[0m"}


class ColourTest(unittest.TestCase):
    """Colour with --color=always through a pipe, TERM naming no description
    (Linux) or no console (Windows): the standard ANSI sequences."""

    def run_coloured(self, args, env=None):
        return run(CONFIG.exe, ["--color=always", "--test-threads=1"] + args,
                   {"TERM": "no-such-terminal", **(env or {})})

    def test_times_are_coloured_by_threshold(self):
        g, r, y, z = ANSI["green"], ANSI["red"], ANSI["yellow"], ANSI["reset"]
        result = self.run_coloured(["-X", "experimental", "--report-time", "--exact", "digits_2",
                                    "sleeps_past_unit_critical", "sleeps_past_unit_warn"],
                                   EXPERIMENTAL)
        times = re.findall(rb" <(?:\x1b\[3[13]m)?([0-9]+\.[0-9]{3})s", result.stdout)
        self.assertEqual(len(times), 3, result.stdout)
        expected = (running(3) +
                    b"test digits_2 ... " + g + b"ok" + z + b" <" + times[0] + b"s>\n" +
                    b"test sleeps_past_unit_critical ... " + g + b"ok" + z + b" <" + r +
                    times[1] + b"s" + z + b">\n" +
                    b"test sleeps_past_unit_warn ... " + g + b"ok" + z + b" <" + y +
                    times[2] + b"s" + z + b">\n" +
                    b"\ntest result: " + g + b"ok" + z + b". 3 passed; 0 failed; 0 ignored; "
                    b"0 measured; %d filtered out; finished in " % (FIXTURE_TABLE_SIZE - 3) + suite_time_of(result.stdout) +
                    b"s\n\n")
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_thresholds_come_from_the_time_settings(self):
        g, y, z = ANSI["green"], ANSI["yellow"], ANSI["reset"]
        # 120 ms and 60 ms both past a warn time of 10 ms and below a critical time of 400 ms.
        result = self.run_coloured(["-X", "experimental", "--ensure-time", "--exact",
                                    "sleeps_past_unit_critical", "sleeps_past_unit_warn"],
                                   {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "10,400"})
        times = re.findall(rb" <(?:\x1b\[3[13]m)?([0-9]+\.[0-9]{3})s", result.stdout)
        self.assertEqual(len(times), 2, result.stdout)
        expected = (running(2) +
                    b"test sleeps_past_unit_critical ... " + g + b"ok" + z + b" <" + y +
                    times[0] + b"s" + z + b">\n" +
                    b"test sleeps_past_unit_warn ... " + g + b"ok" + z + b" <" + y +
                    times[1] + b"s" + z + b">\n" +
                    b"\ntest result: " + g + b"ok" + z + b". 2 passed; 0 failed; 0 ignored; "
                    b"0 measured; %d filtered out; finished in " % (FIXTURE_TABLE_SIZE - 2) + suite_time_of(result.stdout) +
                    b"s\n\n")
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_terse_marks(self):
        g, r, y, z = ANSI["green"], ANSI["red"], ANSI["yellow"], ANSI["reset"]
        result = self.run_coloured(["-q", "--exact", "digits_2", "ignored_plain"], FIXED_CLOCK)
        expected = (running(2) + g + b"." + z + y + b"i" + z + b"\ntest result: " + g + b"ok" +
                    z + b". 1 passed; 0 failed; 1 ignored; 0 measured; %d filtered out; "
                    b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 2))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))


REGISTRY_FIRST = "crates/casework/tests/e2e/fixture_registry.cpp"
REGISTRY_SECOND = "crates/casework/tests/e2e/fixture_registry_more.cpp"


def tc_line(source: str, name: str) -> int:
    """The line of `source` on which TC(name...) stands."""
    root = HERE.parents[3]
    for number, line in enumerate((root / source).read_text().splitlines(), start=1):
        if line.startswith(f"TC({name})") or line.startswith(f"TC({name},"):
            return number
    raise AssertionError(f"TC({name}) not found in {source}")


def missing_case(source: str, name: str) -> bytes:
    return (b"error: case `%s` at %s:%d is defined with TC() but missing from the case table\n" %
            (name.encode(), host_path(source).encode(), tc_line(source, name)))


class RegistryTest(unittest.TestCase):
    """TC()s in two files: run_registered() runs them all in name order, a table
    in any order runs in name order, and run_static() refuses a table that lacks
    a TC() or has a name twice."""

    def run_table(self, table: str, args: list[str], env: dict | None = None) -> Result:
        return run(CONFIG.registry, args, {"FIXTURE_TABLE": table, **FIXED_CLOCK, **(env or {})})

    def report(self, stdout: bytes) -> bytes:
        number = thread_number(stdout, "c_second_file")
        failure = failure_report("c_second_file", number, REGISTRY_SECOND,
                                 "C_SECOND_FILE_CHECK", "casework::check", b"c fails")
        return (running(4) +
                b"test a_second_file ... ok\n"
                b"test b_first_file ... ok\n"
                b"test c_second_file ... FAILED\n"
                b"test d_first_file ... ignored\n"
                b"\nfailures:\n\n---- c_second_file stdout ----\n" + failure +
                b"\n\nfailures:\n    c_second_file\n" + summary(2, 1, 1, 0, b"0.00"))

    def test_every_tc_runs_in_name_order_with_or_without_a_table(self):
        for table in ("registered", "unordered"):
            with self.subTest(table=table):
                result = self.run_table(table, ["--test-threads=1"])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (self.report(result.stdout), b"", 101))

    def test_listing_is_in_name_order(self):
        expected = (b"a_second_file: test\nb_first_file: test\nc_second_file: test\n"
                    b"d_first_file: test\n\n4 tests, 0 benchmarks\n")
        for table in ("registered", "unordered"):
            with self.subTest(table=table):
                result = self.run_table(table, ["--list"])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_shuffle_starts_from_name_order(self):
        name_order = [b"a_second_file", b"b_first_file", b"c_second_file", b"d_first_file"]
        orders = set()
        for seed in ("1", "2", "3", "4", "5", "6"):
            args = ["-X", "experimental", "--shuffle-seed", seed, "--test-threads=1"]
            registered = self.run_table("registered", args, EXPERIMENTAL)
            unordered = self.run_table("unordered", args, EXPERIMENTAL)
            with self.subTest(seed=seed):
                self.assertEqual((unordered.stdout, unordered.stderr, unordered.status),
                                 (registered.stdout, registered.stderr, registered.status))
                order = re.findall(rb"^test ([a-z_]+) \.\.\. ", registered.stdout, re.M)
                self.assertEqual(sorted(order), name_order)
                self.assertIn(b"(shuffle seed: " + seed.encode() + b")\n", registered.stdout)
                orders.add(tuple(order))
        self.assertGreater(len(orders), 1, "the seeds give different orders")

    def test_tables_that_are_refused(self):
        missing = (missing_case(REGISTRY_SECOND, "a_second_file") +
                   missing_case(REGISTRY_SECOND, "c_second_file"))
        line = tc_line(REGISTRY_FIRST, "b_first_file")
        first = host_path(REGISTRY_FIRST).encode()
        duplicate = (b"error: more than one case is named `b_first_file`: %s:%d, %s:%d\n" %
                     (first, line, first, line))
        for table, stderr in (("missing", missing), ("duplicate", duplicate)):
            # Before anything else: no help, no listing, no run.
            for args in ([], ["--test-threads=1"], ["--help"], ["--list"],
                         ["--no-such-option"]):
                with self.subTest(table=table, args=args):
                    result = self.run_table(table, args)
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (b"", stderr, 101))


# ---------------------------------------------------------------------------
# Cases per row and per type, cases grouped by namespace, skip() and shared
# fixtures, as the fixture defines them

LABELS_SOURCE = "crates/casework/tests/e2e/fixture_labels.cpp"


def discovered(name: str, tc: str, line: int) -> bytes:
    path = platform_bytes(FIXTURE_SOURCE.encode(), json_text=True)
    return (b'{ "type": "test", "event": "discovered", "name": "%s", "ignore": false, '
            b'"ignore_message": "", "source_path": "%s", "start_line": %d, "start_col": 4, '
            b'"end_line": %d, "end_col": %d }\n' % (name.encode(), path, line, line, 4 + len(tc)))


class FamilyTest(unittest.TestCase):
    """A case per row and per type becomes one case per member, named NAME::LABEL;
    a TC() inside a namespace is named with its path. Each is listed, selected
    and reported like any other case, with the span of the name in its TC()."""

    def test_listing_gives_each_member_the_span_of_its_tc(self):
        rows = tc_line(FIXTURE_SOURCE, "row_counts_words")
        types = tc_line(FIXTURE_SOURCE, "typed_starts_empty")
        trim = tc_line(FIXTURE_SOURCE, "trim")
        result = run(CONFIG.exe, ["--list", "-X", "experimental", "--format=json",
                                  "row_counts_words", "typed_starts_empty", "text::"],
                     EXPERIMENTAL)
        expected = (b'{ "type": "suite", "event": "discovery" }\n' +
                    discovered("row_counts_words::two_words", "row_counts_words", rows) +
                    discovered("row_counts_words::wrong_count_fails", "row_counts_words", rows) +
                    discovered("text::trim", "trim", trim) +
                    discovered("typed_starts_empty::std::string", "typed_starts_empty", types) +
                    discovered("typed_starts_empty::std::vector<int>", "typed_starts_empty",
                               types) +
                    b'{ "type": "suite", "event": "completed", "tests": 5, "benchmarks": 0, '
                    b'"total": 5, "ignored": 0 }\n')
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_filters_select_groups_and_members(self):
        table = [
            (["text::"], ["text::trim"]),
            (["row_counts_words::"], ["row_counts_words::two_words"]),
            (["--exact", "typed_starts_empty::std::vector<int>"],
             ["typed_starts_empty::std::vector<int>"]),
            (["typed_starts_empty", "--skip", "std::string"],
             ["typed_starts_empty::std::vector<int>"]),
            (["--exact", "row_counts_words", "trim"], []),
        ]
        for args, names in table:
            with self.subTest(args=args):
                self.assertEqual(listed_names(CONFIG.exe, ["--skip", "fails"] + args), names)
                result = run(CONFIG.exe, ["--test-threads=1", "--skip", "fails"] + args,
                             FIXED_CLOCK)
                expected = (running(len(names)) + b"".join(fixture_line(n) for n in names) +
                            summary(len(names), 0, 0, FIXTURE_TABLE_SIZE - len(names), b"0.00"))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_a_failing_row_is_reported_by_its_name(self):
        name = "row_counts_words::wrong_count_fails"
        result = run(CONFIG.exe, ["--exact", name], FIXED_CLOCK)
        report = failure_report(name, thread_number(result.stdout, name), FIXTURE_SOURCE,
                                "ROW_CHECK", "casework::eq",
                                b"assertion `left == right` failed\n  left: 3\n right: 2")
        expected = (running(1) + fixture_line(name, "FAILED") +
                    b"\nfailures:\n\n---- " + name.encode() + b" stdout ----\n" + report +
                    b"\n\nfailures:\n    " + name.encode() + b"\n" +
                    summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def test_labels_that_start_up_refuses(self):
        source = host_path(LABELS_SOURCE).encode()

        def at(tc: str) -> bytes:
            return b"%s:%d" % (source, tc_line(LABELS_SOURCE, tc))

        expected = (b"error: rows 0, 1 of case `rows_by_function` at " + at("rows_by_function") +
                    b" have the same label `same`\n"
                    b"error: row 1 of case `rows_with_bad_names` at " + at("rows_with_bad_names") +
                    b" has an empty label\n"
                    b"error: rows 0, 2, 4 of case `rows_with_bad_names` at " +
                    at("rows_with_bad_names") + b" have the same label `first`\n"
                    b"error: types 0, 2 of case `types_twice` at " + at("types_twice") +
                    b" have the same label `int`\n")
        # Before anything else: no help, no listing, no run.
        for args in ([], ["--list"], ["--help"], ["rows_labelled_well"]):
            with self.subTest(args=args):
                result = run(CONFIG.labels, args)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (b"", expected, 101))


SKIP_REASON = b'needs a "network" <link> & more'


class SkipTest(unittest.TestCase):
    """skip() ends the body: the case counts as ignored, its reason beside it in
    every report (JSON, JUnit and the report file: the golden files)."""

    def test_pretty_terse_and_log_show_the_reason(self):
        name = b"skips_at_run_time"
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "skip.log")
            table = [
                ([], running(1) + b"test " + name + b" ... ignored, " + SKIP_REASON + b"\n"),
                (["-q"], running(1) + b"i\nskipped:\n    " + name + b": " + SKIP_REASON +
                 b"\n"),
                (["--logfile", log], b"warning: `--logfile` is deprecated" + running(1) +
                 b"test " + name + b" ... ignored, " + SKIP_REASON + b"\n"),
            ]
            for args, head in table:
                with self.subTest(args=args):
                    result = run(CONFIG.exe, ["--exact", "skips_at_run_time"] + args, FIXED_CLOCK)
                    expected = head + summary(0, 0, 1, FIXTURE_TABLE_SIZE - 1, b"0.00")
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(from_text_mode(f.read()),
                                 b"ignored: " + SKIP_REASON + b" " + name + b"\n")

    def test_a_skipped_case_is_counted_with_the_ignored_ones(self):
        result = run(CONFIG.exe, ["--test-threads=1", "skips", "ignored", "digits_2"],
                     FIXED_CLOCK)
        expected = (running(4) + fixture_line("digits_2") +
                    fixture_line("ignored_plain", "ignored") +
                    fixture_line("ignored_with_reason", "ignored") +
                    b"test skips_at_run_time ... ignored, " + SKIP_REASON + b"\n" +
                    summary(1, 0, 3, FIXTURE_TABLE_SIZE - 4, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))


class SharedFixtureTest(unittest.TestCase):
    """A shared fixture that cannot be built fails every case that asks for it,
    each at its own call, with the reason; one that builds serves its cases."""

    def test_every_case_that_asks_for_a_broken_fixture_fails(self):
        first, again = "shared_fixture_build_fails", "shared_fixture_build_fails_again"
        result = run(CONFIG.exe, ["--test-threads=1", "shared_fixture"], FIXED_CLOCK)
        message = b'the shared fixture Broken could not be built: no "disk"'
        reports = [
            failure_report(first, thread_number(result.stdout, first), FIXTURE_SOURCE,
                           f"TC({first})", "kBroken.get", message),
            failure_report(again, thread_number(result.stdout, again), FIXTURE_SOURCE,
                           f"TC({again})", "kBroken.get", message, first=False),
        ]
        expected = (running(3) + fixture_line(first, "FAILED") + fixture_line(again, "FAILED") +
                    fixture_line("shared_fixture_builds") + b"\nfailures:\n\n" +
                    b"---- " + first.encode() + b" stdout ----\n" + reports[0] + b"\n" +
                    b"---- " + again.encode() + b" stdout ----\n" + reports[1] + b"\n" +
                    b"\nfailures:\n    " + first.encode() + b"\n    " + again.encode() + b"\n" +
                    summary(1, 2, 0, FIXTURE_TABLE_SIZE - 3, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))


def junit_classname(document: bytes) -> bytes:
    m = re.search(rb'classname="([^"]*)"', document)
    return m.group(1) if m else b"<no classname>"


def terminfo_colours(term: str) -> tuple[bytes, bytes, bytes, bytes]:
    """Green, red, yellow and the reset as the terminal description gives them."""
    probe = subprocess.run(
        [sys.executable, "-c",
         "import curses,sys;curses.setupterm(sys.argv[1],1);"
         "f=curses.tigetstr('setaf');r=curses.tigetstr('sgr0');"
         "sys.stdout.write(' '.join(x.hex() for x in "
         "(curses.tparm(f,2),curses.tparm(f,1),curses.tparm(f,3),r)))", term],
        capture_output=True, check=True)
    green, red, yellow, reset = (bytes.fromhex(x) for x in probe.stdout.decode().split())
    return green, red, yellow, reset


# ---------------------------------------------------------------------------
# Colour in a real terminal (Linux only)


class TerminalTest(unittest.TestCase):

    def run_in_pty(self, args: list[str], env: dict) -> tuple[bytes, bytes, int]:
        import pty  # pylint: disable=import-outside-toplevel
        import tty  # pylint: disable=import-outside-toplevel
        master, slave = pty.openpty()
        tty.setraw(slave)  # no "\r\n" from the line discipline: the bytes as written
        argv, executable, cwd = command(CONFIG.exe, args)
        proc = subprocess.Popen(argv, executable=executable, cwd=cwd,
                                env=clean_environment(env), stdin=subprocess.DEVNULL,
                                stdout=slave, stderr=subprocess.PIPE)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the terminal's last writer has gone
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        err = proc.stderr.read()
        proc.stderr.close()
        return out, err, proc.wait(timeout=30)

    def expected(self, green: bytes, reset: bytes) -> bytes:
        return (running(1) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                b"\ntest result: " + green + b"ok" + reset +
                b". 1 passed; 0 failed; 0 ignored; 0 measured; %d filtered out; "
                b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 1))

    def test_colour_auto_in_a_terminal(self):
        green, _, _, reset = terminfo_colours("xterm-256color")
        env = {**FIXED_CLOCK, "TERM": "xterm-256color"}
        base = ["--test-threads=1", "--exact", "digits_2"]
        table = [
            ([], self.expected(green, reset)),
            (["--color=auto"], self.expected(green, reset)),
            (["--color=never"], self.expected(b"", b"")),
            (["--no-capture"], self.expected(b"", b"")),  # auto colours only with capture on
            (["--no-capture", "--color=always"], self.expected(green, reset)),
        ]
        for args, expected in table:
            with self.subTest(args=args):
                self.assertEqual(self.run_in_pty(base + args, env), (expected, b"", 0))
        piped = run(CONFIG.exe, base + ["--color=auto"], env)
        self.assertEqual((piped.stdout, piped.stderr, piped.status),
                         (self.expected(b"", b""), b"", 0))

    def test_listing_is_never_coloured(self):
        env = {**FIXED_CLOCK, "TERM": "xterm-256color"}
        out = self.run_in_pty(["--list", "--color=always", "--exact", "digits_2"], env)
        self.assertEqual(out, (b"digits_2: test\n\n1 test, 0 benchmarks\n", b"", 0))



# ---------------------------------------------------------------------------
# The test-engine protocol: shards, the report file, the status and marker files


ENGINE_SCHEMA = SCHEMA
FORBIDDEN_IN_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def xml_read_text(captured: str) -> str:
    """What an XML reader gives back of text the harness wrote into a report
    file: the characters that XML forbids are U+FFFD, everything else as it was."""
    return FORBIDDEN_IN_XML.sub("\ufffd", captured)


def junitparser_python() -> str | None:
    """An interpreter that has junitparser: this one, or Debian's, which
    python3-junitparser installs into."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import junitparser"], capture_output=True,
                check=False).returncode == 0:
            return python
    return None


def read_with_junitparser(test: unittest.TestCase, path: str) -> dict:
    python = junitparser_python()
    if python is None:
        test.fail("junitparser is missing: install python3-junitparser")
    proc = subprocess.run([python, str(HERE / "junit_reader.py"), path], capture_output=True,
                          check=False)
    test.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))
    return json.loads(proc.stdout)


def check_schema(test: unittest.TestCase, path: str) -> None:
    xmllint = shutil.which("xmllint")
    if xmllint is None:
        test.fail("xmllint is missing: install libxml2-utils")
    proc = subprocess.run([xmllint, "--noout", "--schema", str(ENGINE_SCHEMA), path],
                          capture_output=True, check=False)
    test.assertEqual(proc.returncode, 0, proc.stderr.decode(errors="replace"))


def listed_names(exe: str, args: list[str]) -> list[str]:
    result = run(exe, ["--list", "--format", "terse"] + args)
    assert result.status == 0, result.stderr
    return [line.rpartition(": ")[0] for line in result.stdout.decode().splitlines()]


def by_bytes(names: list[str]) -> list[str]:
    return sorted(names, key=lambda n: n.encode())


def suite_name_of(exe: str) -> str:
    name = Path(exe).name
    return name[:-4] if name.lower().endswith(".exe") else name


# The fixture's run with everything captured: each case's outcome and message.
FIXTURE_FAILURES = {
    "eq_count_fails": "assertion `left == right` failed\n  left: 3\n right: 4",
    "eq_list_fails": ("assertion `left == right` failed\n"
                      "  left: [\"say \\\"hi\\\"\", \"back\\\\slash\", \"tab\\tbell\\u{7}\"]\n"
                      " right: [\"x\"]"),
    "odd_message_fails": xml_read_text(
        b"odd \"q\" \\ a]]>b <?x \x01 \x1b \x7f \xff\xfe nul \0 end".decode("utf-8", "replace")),
    "prints_both_and_fails": "assertion `left == right` failed\n  left: 1\n right: 2",
    "should_fail_but_passes": "test did not fail as expected",
    "should_fail_text_mismatch": (
        "test failed, but its failure message did not contain the expected text\n"
        "  failure message: \"assertion `left == right` failed\\n  left: 1\\n right: 2\"\n"
        "    expected text: \"no such words\""),
    "soft_checks_fails": ("assertion `left == right` failed\n  left: 1\n right: 0\n"
                          "(and 2 more failures)"),
    "throws_std_exception": "the case threw std::runtime_error: boom: \"quoted\" \\ text",
    "row_counts_words::wrong_count_fails": "assertion `left == right` failed\n  left: 3\n right: 2",
    "shared_fixture_build_fails": "the shared fixture Broken could not be built: no \"disk\"",
    "shared_fixture_build_fails_again": ("the shared fixture Broken could not be built: "
                                         "no \"disk\""),
}
# The failed cases that write more than one failure report.
FIXTURE_REPORT_COUNTS = {"soft_checks_fails": 3, "should_fail_text_mismatch": 2}
FIXTURE_SKIPPED = {"ignored_plain": "ignored",
                   "ignored_with_reason": "waits for \"upstream\" <fix> \\ later",
                   "skips_at_run_time": "needs a \"network\" <link> & more"}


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
        argv, executable, cwd = command(CONFIG.exe, ["--exact", "pauses_when_asked"])
        proc = subprocess.Popen(argv, executable=executable, cwd=cwd,
                                env=clean_environment({**env, "FIXTURE_PAUSE_MS": "30000"}),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 60
            while not os.path.exists(marker) and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.05)
            self.assertTrue(os.path.exists(marker), "created while the run is on")
        finally:
            proc.kill()
            proc.wait(timeout=60)
        self.assertTrue(os.path.exists(marker), "a run that died leaves it behind")

    def test_report_file_leaves_every_console_report_as_it_is(self):
        for scenario in SCENARIOS:
            if "--list" in scenario.args or "--help" in scenario.args:
                continue
            with self.subTest(scenario=scenario.name):
                report = self.path(scenario.name + ".xml")
                result, logged = run_scenario(replace(scenario, env={
                    **scenario.env, "XML_OUTPUT_FILE": report}), self.workdir)
                out_path, log_path = golden_paths(scenario)
                self.assertEqual(result.stdout, golden_bytes(out_path, scenario.json))
                self.assertEqual((result.stderr, result.status), (b"", scenario.status))
                if scenario.logfile:
                    self.assertEqual(logged, golden_bytes(log_path))
                check_schema(self, report)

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


# Two descriptions for TerminalDescriptionTest: one without colours, one whose
# colour sequences are made up, so that only the description can give them.
TEST_TERMINFO = """\
casework-mono|terminal without colours,
\tam, cols#80, lines#24,
\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,
casework-colour|terminal with made-up colour sequences,
\tam, cols#80, lines#24, colors#8,
\tbel=^G, cr=\\r, cud1=\\n, ind=\\n, setaf=<%p1%d>, sgr0=</>,
"""


class TerminalDescriptionTest(unittest.TestCase):
    """In a pseudo-terminal, --color=auto colours only with a terminal
    description that has colours, and not with NO_COLOR set; --color=always
    falls back to ANSI sequences without one."""

    run_in_pty = TerminalTest.run_in_pty

    @classmethod
    def setUpClass(cls):
        cls.terminfo = tempfile.TemporaryDirectory()
        source = os.path.join(cls.terminfo.name, "casework.src")
        with open(source, "w", encoding="ascii") as f:
            f.write(TEST_TERMINFO)
        cls.tic = shutil.which("tic")
        if cls.tic:
            subprocess.run([cls.tic, "-o", cls.terminfo.name, source], check=True,
                           capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.terminfo.cleanup()

    @staticmethod
    def report(green: bytes, yellow: bytes, reset: bytes) -> bytes:
        return (running(2) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                b"test ignored_plain ... " + yellow + b"ignored" + reset + b"\n" +
                b"\ntest result: " + green + b"ok" + reset +
                b". 1 passed; 0 failed; 1 ignored; 0 measured; %d filtered out; "
                b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 2))

    def check(self, rows, colour: str):
        base = ["--test-threads=1", "--exact", "digits_2", "ignored_plain"]
        for what, env, (green, yellow, reset) in rows:
            with self.subTest(what=what, colour=colour):
                if "TERMINFO" in env and not self.tic:
                    self.skipTest("no tic to compile a terminal description")
                out = self.run_in_pty(base + ["--color=" + colour], {**FIXED_CLOCK, **env})
                self.assertEqual(out, (self.report(green, yellow, reset), b"", 0))

    def rows(self, without_colours):
        xterm_green, _, xterm_yellow, xterm_reset = terminfo_colours("xterm-256color")
        xterm = (xterm_green, xterm_yellow, xterm_reset)
        made_up = (b"<2>", b"<3>", b"</>")
        return [
            ("xterm-256color", {"TERM": "xterm-256color"}, xterm),
            ("made-up sequences", {"TERM": "casework-colour", "TERMINFO": self.terminfo.name},
             made_up),
            ("NO_COLOR empty", {"TERM": "xterm-256color", "NO_COLOR": ""}, xterm),
            ("dumb", {"TERM": "dumb"}, without_colours),
            ("TERM unset", {"TERM": None}, without_colours),
            ("unknown", {"TERM": "no-such-terminal"}, without_colours),
            ("vt100", {"TERM": "vt100"}, without_colours),
            ("no colours", {"TERM": "casework-mono", "TERMINFO": self.terminfo.name},
             without_colours),
        ]

    def test_auto(self):
        plain = (b"", b"", b"")
        self.check(self.rows(plain) + [
            ("NO_COLOR set", {"TERM": "xterm-256color", "NO_COLOR": "1"}, plain),
            ("NO_COLOR set, made-up sequences",
             {"TERM": "casework-colour", "TERMINFO": self.terminfo.name, "NO_COLOR": "yes"},
             plain),
        ], "auto")

    def test_always(self):
        ansi = (ANSI["green"], ANSI["yellow"], ANSI["reset"])
        green, _, yellow, reset = terminfo_colours("xterm-256color")
        self.check(self.rows(ansi) + [
            # Asked for on the command line: colour despite NO_COLOR.
            ("NO_COLOR set", {"TERM": "xterm-256color", "NO_COLOR": "1"}, (green, yellow, reset)),
        ], "always")


# ---------------------------------------------------------------------------
# Faults: small stacks, lost output, memory


TRACE_LINE = re.compile(rb" {0,3}[0-9]+: [^\n]+\n")
TRIMMED_NOTE = (b"note: frames outside the case body are left out; run with "
                b"`CASEWORK_BACKTRACE=full` to see every frame\n")


class SmallStackTest(unittest.TestCase):
    """A failure report with a stack trace on the smallest case stack the
    case-stack setting allows: the same report as on the default stack."""

    def traced_report(self, trace: str, stack: str | None) -> Result:
        env = {**FIXED_CLOCK, "CASEWORK_BACKTRACE": trace}
        if stack is not None:
            env["CASEWORK_CASE_STACK"] = stack
        return run(CONFIG.exe, ["--exact", "eq_list_fails"], env)

    def test_failure_report_with_a_trace(self):
        line, col = source_location(FIXTURE_SOURCE, "casework::eq(actual, expected)",
                                    "casework::eq")
        for trace in ("1", "full"):
            with self.subTest(trace=trace):
                roomy = self.traced_report(trace, None)
                head = (running(1) + b"test eq_list_fails ... FAILED\n\nfailures:\n\n"
                        b"---- eq_list_fails stdout ----\n\nthread 'eq_list_fails' (" +
                        thread_number(roomy.stdout, "eq_list_fails") + b") failed at " +
                        host_path(FIXTURE_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                        b"assertion `left == right` failed\n"
                        b"  left: [\"say \\\"hi\\\"\", \"back\\\\slash\", \"tab\\tbell\\u{7}\"]\n"
                        b" right: [\"x\"]\nstack backtrace:\n")
                tail = (b"\n\nfailures:\n    eq_list_fails\n" +
                        summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                if trace == "1":
                    tail = TRIMMED_NOTE + tail
                self.assertTrue(roomy.stdout.startswith(head), roomy.stdout)
                self.assertTrue(roomy.stdout.endswith(tail), roomy.stdout)
                frames = roomy.stdout[len(head):len(roomy.stdout) - len(tail)]
                lines = TRACE_LINE.findall(frames)
                self.assertEqual(b"".join(lines), frames)
                self.assertEqual([l.split(b":", 1)[0].strip() for l in lines],
                                 [b"%d" % i for i in range(len(lines))])
                names = [l.split(b": ", 1)[1] for l in lines]
                # The check's own function, then the case body; a full trace
                # goes on through the harness.
                self.assertTrue(names[0].startswith(b"void casework::eq<std::vector<"), names)
                self.assertTrue(names[1].startswith(b"eq_list_fails_case_body()+0x"), names)
                if trace == "1":
                    self.assertEqual(len(names), 2, names)
                else:
                    self.assertTrue(any(b"invoke_body" in n for n in names[2:]), names)
                self.assertEqual((roomy.stderr, roomy.status), (b"", 101))
                for stack in ("0", "1", "16384"):
                    with self.subTest(trace=trace, stack=stack):
                        small = self.traced_report(trace, stack)
                        self.assertEqual((small.stdout, small.stderr, small.status),
                                         (roomy.stdout, roomy.stderr, roomy.status))


def run_with_closed(exe: str, args: list[str], closed: tuple[int, ...],
                    env: dict | None = None) -> Result:
    """Runs `exe` with the standard descriptors `closed` closed, as a shell's
    ">&-" does; the others are pipes (standard input: the null device)."""
    argv, executable, cwd = command(exe, args)

    def close_them() -> None:
        for fd in closed:
            os.close(fd)

    start = time.monotonic()
    proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=close_them, timeout=60,
                          check=False)
    return Result(proc.stdout, proc.stderr, proc.returncode, time.monotonic() - start)


def io_error(description: str) -> bytes:
    return b"error: io error when listing tests: " + description.encode() + b"\n"


class LostOutputTest(unittest.TestCase):
    """A run or listing whose report cannot be written ends with the output
    error and status 101, also with a log file, which never gets the report."""

    def setUp(self):
        skip_without_suite(self)

    def test_closed_standard_output(self):
        bad_fd = io_error(os.strerror(errno.EBADF))
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            for args in (["--logfile", log], ["--logfile", log, "--list"],
                         ["--logfile", log, "-q", "--test-threads=1"], [], ["--list"],
                         ["--help"]):
                # Under wine, descriptors 0 and 1 closed together are taken by
                # wine's own start-up, so the Windows program does not start
                # without its standard output: that case is for POSIX only.
                for closed in ((1,),) if CONFIG.windows else ((1,), (0, 1)):
                    with self.subTest(args=args, closed=closed):
                        result = run_with_closed(CONFIG.suite, args, closed)
                        self.assertEqual((result.stdout, result.stderr, result.status),
                                         (b"", bad_fd, 101))
                        self.assertFalse(os.path.exists(log), "no log file")

    def test_standard_output_that_fills_up_with_a_log_file(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("needs /dev/full")
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            for args in (["--logfile", log], ["--logfile", log, "--list"]):
                with self.subTest(args=args):
                    argv, executable, cwd = command(CONFIG.suite, args)
                    with open("/dev/full", "wb") as full:
                        proc = subprocess.run(argv, executable=executable, cwd=cwd,
                                              env=clean_environment(), stdout=full,
                                              stderr=subprocess.PIPE, timeout=60, check=False)
                    self.assertEqual((proc.stderr, proc.returncode),
                                     (io_error(os.strerror(errno.ENOSPC)), 101))
                    self.assertFalse(os.path.exists(log), "no log file")

    def test_closed_standard_error_leaves_a_passing_run_alone(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            result = run_with_closed(CONFIG.suite, ["--test-threads=1", "--logfile", log], (2,))
            expected = (b"warning: `--logfile` is deprecated" + running(2)
                        + suite_lines(SUITE_FIRST, SUITE_SECOND)
                        + summary(2, 0, 0, 0, suite_time_of(result.stdout)))
            self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"ok " + SUITE_FIRST.encode() + b"\nok " +
                                 SUITE_SECOND.encode() + b"\n")


def run_reader_gone(exe: str, args: list[str], env: dict | None = None) -> Result:
    """Runs `exe` with its standard output on a pipe whose reading end is
    closed before the program starts: its first write meets a broken pipe."""
    argv, executable, cwd = command(exe, args)
    read_end, write_end = os.pipe()
    os.close(read_end)
    start = time.monotonic()
    try:
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                              stdin=subprocess.DEVNULL, stdout=write_end,
                              stderr=subprocess.PIPE, timeout=60, check=False)
    finally:
        os.close(write_end)
    return Result(b"", from_text_mode(proc.stderr), proc.returncode, time.monotonic() - start)


def broken_pipe_errno() -> int:
    """The error of a write to a pipe without reader: EPIPE; on Windows, where
    the write fails with "the pipe is being closed", the C runtime reports
    EINVAL."""
    return errno.EINVAL if CONFIG.windows else errno.EPIPE


class BrokenPipeTest(unittest.TestCase):
    """A report whose reader has gone (as in "| head -c 10") is an output
    error with status 101, in every format, for a run and a listing."""

    def test_reader_gone_before_the_first_write(self):
        broken = io_error(os.strerror(broken_pipe_errno()))
        experimental = ["-X", "experimental"]
        for args in ([], ["--show-output"], ["--test-threads=1"], ["-q"],
                     experimental + ["--format=json"], experimental + ["--format=junit"],
                     ["--list"], ["--list", "-q"], experimental + ["--list", "--format=json"],
                     ["--help"]):
            for exe in (CONFIG.exe, CONFIG.many):
                with self.subTest(args=args, exe=Path(exe).name):
                    result = run_reader_gone(exe, args, EXPERIMENTAL)
                    self.assertEqual((result.stderr, result.status), (broken, 101))

    def test_reader_gone_after_the_first_bytes(self):
        # casework_fixture_many --show-output | head -c 10, on a pipe that
        # holds one page: the report is far longer, so the reader leaves while
        # it is being written.
        import fcntl  # pylint: disable=import-outside-toplevel
        argv, executable, cwd = command(CONFIG.many, ["--show-output"])
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        try:
            proc = subprocess.Popen(argv, executable=executable, cwd=cwd,
                                    env=clean_environment(), stdin=subprocess.DEVNULL,
                                    stdout=write_end, stderr=subprocess.PIPE)
        finally:
            os.close(write_end)
        try:
            with os.fdopen(read_end, "rb", buffering=0) as reader:
                head = b""
                while len(head) < 10:
                    chunk = reader.read(10 - len(head))
                    if not chunk:
                        break
                    head += chunk
            err = proc.stderr.read()
            status = proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()
        self.assertEqual(from_text_mode(head), running(284)[:10])
        self.assertEqual((from_text_mode(err), status),
                         (io_error(os.strerror(broken_pipe_errno())), 101))


FAULTS_SOURCE = "crates/casework/tests/e2e/fixture_faults.cpp"
FAULTS_TABLE_SIZE = 68
MARKUP_OUT = (b"<![CDATA[\n<![CDATA[\r\n<![CDATA[]]>\nx]]>\rcr\rlf\ncrlf\r\nlfcr\n\r<?pi?>\n"
              b"bad \xff \xc3 \x01 \x1b \x7f \0 end\n<![CDATA[")
MARKUP_ERR = b"\n<![CDATA[\n]]>\n"


def xml_text_of(captured: bytes) -> str:
    """What an XML reader must read back for captured bytes: lossy UTF-8 in
    which each character XML forbids is U+FFFD."""
    return "".join("\ufffd" if (ord(c) < 0x20 and c not in "\t\n\r") or c in "\ufffe\uffff"
                   else c for c in captured.decode("utf-8", "replace"))


class CdataTest(unittest.TestCase):
    """Captured output in the JUnit document reads back as the captured
    bytes: XML's own markup, every kind of line break, controls."""

    def test_system_out_reads_back_as_the_captured_output(self):
        import xml.etree.ElementTree as ET  # pylint: disable=import-outside-toplevel
        args = ["-X", "experimental", "--show-output", "--test-threads=1", "markup_"]
        junit = run(CONFIG.faults, args + ["--format=junit"], {**EXPERIMENTAL, **FIXED_CLOCK},
                    raw=True)
        self.assertEqual((junit.stderr, junit.status), (b"", 101))
        check_junit(self, junit.stdout)
        report = failure_report("markup_and_fails", thread_number(junit.stdout, "markup_and_fails"),
                                FAULTS_SOURCE, "MARKUP_FAILS_CHECK", "casework::check",
                                b"fails after <![CDATA[\n")
        captured = {"markup_and_fails": MARKUP_OUT + MARKUP_ERR + report,
                    "markup_and_passes": MARKUP_OUT + MARKUP_ERR}
        cases = {case.get("name"): case for case in ET.fromstring(junit.stdout).iter("testcase")}
        self.assertEqual(sorted(cases), sorted(captured))
        for name, output in captured.items():
            with self.subTest(name=name):
                self.assertEqual(cases[name].findtext("system-out"), xml_text_of(output))
        # The JSON report of the same run carries the same bytes, as lossy UTF-8.
        json_run = run(CONFIG.faults, args + ["--format=json"], {**EXPERIMENTAL, **FIXED_CLOCK},
                       raw=True)
        events = check_json_lines(self, json_run.stdout)
        self.assertEqual({e["name"]: e.get("stdout") for e in events if e.get("type") == "test"
                          and e.get("event") in ("ok", "failed")},
                         {name: output.decode("utf-8", "replace")
                          for name, output in captured.items()})


OUT_OF_MEMORY = b"error: the test harness ran out of memory\n"
CASE_OUT_OF_MEMORY = b"\nnote: the case failed: out of memory\n"
OUTPUT_LOST = b"\nnote: some of the case's output was lost: out of memory\n"


def case_report(name: str, number: bytes, source: str, message: bytes) -> bytes:
    """The failure report the harness writes for a case that threw: at the
    case's own location, the column after "TC(" on the line that defines it."""
    root = HERE.parents[3]
    for line_number, line in enumerate((root / source).read_text().splitlines(), start=1):
        if f"TC({name})" in line:
            col = line.index("TC(") + len("TC(") + 1
            return (b"\nthread '" + name.encode() + b"' (" + number + b") failed at " +
                    host_path(source).encode() + b":%d:%d:\n" % (line_number, col) +
                    message + b"\n" + BACKTRACE_NOTE)
    raise AssertionError(f"TC({name}) not found in {source}")


def run_limited(exe: str, args: list[str], limit: int, env: dict | None = None) -> Result | None:
    """Runs `exe` with its address space limited to `limit` bytes; None when
    the system's loader cannot even map the program's libraries."""
    import resource  # pylint: disable=import-outside-toplevel
    argv, executable, cwd = command(exe, args)

    def limit_memory() -> None:
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    start = time.monotonic()
    proc = subprocess.run(argv, executable=executable, cwd=cwd,
                          env=clean_environment({**FIXED_CLOCK, **(env or {})}),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, preexec_fn=limit_memory, timeout=60,
                          check=False)
    if proc.returncode == 127 and b"error while loading shared libraries" in proc.stderr:
        return None
    return Result(proc.stdout, proc.stderr, proc.returncode, time.monotonic() - start)


class OutOfMemoryTest(unittest.TestCase):
    """Out of memory in a case body fails that case; anywhere else in the
    harness it ends the run with its message and status 101; never a crash."""

    def setUp(self):
        if CONFIG.sanitized:
            self.skipTest("sanitizers end the process on a failed allocation, and reserve "
                          "more address space than a memory limit allows")

    def test_a_case_that_allocates_hugely_fails(self):
        result = run(CONFIG.faults, ["--exact", "allocates_hugely"], FIXED_CLOCK)
        report = case_report("allocates_hugely", thread_number(result.stdout, "allocates_hugely"),
                             FAULTS_SOURCE, b"the case threw std::bad_alloc: std::bad_alloc")
        expected = (running(1) + b"test allocates_hugely ... FAILED\n"
                    b"\nfailures:\n\n---- allocates_hugely stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    allocates_hugely\n" +
                    summary(0, 1, 0, FAULTS_TABLE_SIZE - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def check_limited_run(self, result: Result, names: list[str], failing: set[str]) -> list[str]:
        """A run under a memory limit: its message and 101, or a complete
        report in which every case that failed says why. Returns the failed
        cases."""
        if result.stderr == OUT_OF_MEMORY:
            self.assertEqual(result.status, 101)
            return []
        self.assertEqual(result.stderr, b"")
        out = result.stdout
        self.assertTrue(out.startswith(running(len(names))), out[:200])
        lines = re.findall(rb"^test ([a-z_0-9]+) \.\.\. (ok|FAILED)$", out, re.M)
        self.assertEqual(sorted(n.decode() for n, _ in lines), sorted(names), out[-2000:])
        failed = sorted(n.decode() for n, word in lines if word == b"FAILED")
        self.assertLessEqual(failing, set(failed))
        passed = len(names) - len(failed)
        self.assertTrue(out.endswith(summary(passed, len(failed), 0,
                                             FAULTS_TABLE_SIZE - len(names), b"0.00")),
                        out[-300:])
        if failed:
            self.assertIn(b"\nfailures:\n" + b"".join(b"    " + n.encode() + b"\n"
                                                      for n in failed) +
                          b"\ntest result: ", out)
            for name in failed:
                at = out.index(b"---- " + name.encode() + b" stdout ----\n")
                # Up to the next case's block, or for the last one up to the
                # list of failed names.
                ends = [e for e in (out.find(b"\n---- ", at + 1), out.find(b"\n\nfailures:\n", at))
                        if e >= 0]
                block = out[at:min(ends)]
                # Its report, or the note that the case failed or that its
                # output (the report with it) was lost for want of memory.
                self.assertTrue(b"std::bad_alloc" in block or block.endswith(CASE_OUT_OF_MEMORY)
                                or block.endswith(OUTPUT_LOST) or name in failing, block[-300:])
        self.assertEqual(result.status, 101 if failed else 0)
        return failed

    def test_many_workers_under_a_memory_limit(self):
        if CONFIG.windows:
            self.skipTest("POSIX: a memory limit for the process")
        names = [f"fills_memory_{i:02d}" for i in range(64)]
        ran = 0
        failures = 0
        for workers in ("64", "1"):
            for mib in range(4, 130, 6):
                with self.subTest(workers=workers, mib=mib):
                    result = run_limited(CONFIG.faults, [f"--test-threads={workers}",
                                                         "fills_memory_"], mib << 20)
                    if result is None:
                        continue
                    ran += 1
                    failures += len(self.check_limited_run(result, names, set()))
        self.assertGreater(ran, 10, "runs the loader could start")
        self.assertGreater(failures, 0, "cases that ran out of memory")

    def test_a_case_that_keeps_all_memory(self):
        if CONFIG.windows:
            self.skipTest("POSIX: a memory limit for the process")
        names = ["hoards_memory", "markup_and_fails", "markup_and_passes"]
        outcomes = []
        for mib in (32, 64, 128):
            with self.subTest(mib=mib):
                result = run_limited(CONFIG.faults, ["--test-threads=1", "--show-output",
                                                     "hoards_memory", "markup_"], mib << 20,
                                     {"FIXTURE_HOARD": "1"})
                if result is None:
                    continue
                self.check_limited_run(result, names, {"markup_and_fails"})
                outcomes.append(result.stdout)
        self.assertTrue(outcomes, "runs the loader could start")
        self.assertTrue(any(b"out of memory" in out for out in outcomes),
                        "the harness met the memory the case kept")


# ---------------------------------------------------------------------------
# Crashing cases: casework_fixture_crash


CRASH_SOURCE = "crates/casework/tests/e2e/fixture_crash.cpp"
CRASH_TABLE = ["aborts", "aborts_after_returning", "aborts_in_a_section", "divides_by_zero", "fails_a_check", "held_lock_crashes",
               "held_lock_waits", "overflows_stack", "own_thread_crashes", "passes", "segfaults",
               "stdout_lock_crashes", "terminates_in_noexcept", "terminates_with_int", "terminates_with_no_exception",
               "traps", "zz_passes_last"]
# Left out under the undefined-behaviour sanitizer, which diagnoses them itself.
CRASH_UB_DIAGNOSED = {"divides_by_zero", "segfaults"}
# Run only when asked for (marked ignored).
CRASH_ON_REQUEST = {"aborts_after_returning", "aborts_in_a_section", "held_lock_crashes", "held_lock_waits",
                    "own_thread_crashes", "stdout_lock_crashes"}


def crash_cause(posix: bytes, windows: bytes) -> tuple[bytes, bytes]:
    """A crash message that names a signal on POSIX and an exception code on Windows."""
    return posix, windows


# What each case prints before it ends, and how it ends: a crash message (its
# failure report names the case's own location), a failed check, or nothing.
CRASH_CASES = {
    "aborts": (b"about to abort\n", b"the case aborted (SIGABRT)"),
    "divides_by_zero": (b"about to divide by zero\n", crash_cause(
        b"the case crashed: signal 8 (SIGFPE, arithmetic error)",
        b"the case crashed: exception 0xC0000094 (integer division by zero)")),
    "fails_a_check": (b"a failing neighbour\n", None),
    "overflows_stack": (b"about to overflow the stack\n", b"the case overflowed its stack"),
    "passes": (b"a passing neighbour\n", b""),
    "segfaults": (b"about to write through a null pointer\non stderr too\n", crash_cause(
        b"the case crashed: signal 11 (SIGSEGV, invalid memory access)",
        b"the case crashed: exception 0xC0000005 (access violation)")),
    "terminates_in_noexcept": (b"", b"std::terminate was called: escaped \"noexcept\""),
    "terminates_with_int": (
        b"", b"std::terminate was called: the active exception is not a std::exception"),
    "terminates_with_no_exception": (
        b"", b"std::terminate was called without an active exception"),
    "traps": (b"", crash_cause(b"the case crashed: signal 4 (SIGILL, illegal instruction)",
                               b"the case crashed: exception 0xC000001D (illegal instruction)")),
    "zz_passes_last": (b"", b""),
}


def crash_listed() -> list[str]:
    """The cases of this build's crash fixture: under the undefined-behaviour
    sanitizer it leaves out the crashes that the sanitizer diagnoses itself."""
    result = run(CONFIG.crash, ["--list", "--format=terse", "--include-ignored"])
    return [line.split(b": ")[0].decode() for line in result.stdout.splitlines()
            if line.endswith(b": test")]


def case_location(source: str, name: str) -> tuple[int, int]:
    """The descriptor's location of the case `name`: the line of "TC(name" and
    the column of the name on it."""
    root = HERE.parents[3]
    for number, line in enumerate((root / source).read_text().splitlines(), start=1):
        for end in (")", ","):
            at = line.find("TC(" + name + end)
            if at >= 0:
                return number, at + 4
    raise AssertionError(f"case {name} not found in {source}")


def crash_report(name: str, number: int, message: bytes, hint: bool) -> bytes:
    line, col = case_location(CRASH_SOURCE, name)
    return (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
            host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) + message + b"\n" +
            (BACKTRACE_NOTE if hint else b""))


@dataclass
class Ended:
    name: str
    word: str          # "ok", "failed" or "ignored"
    output: bytes      # the captured output


def crash_outcome(name: str, number: int, hint: bool) -> Ended:
    printed, message = CRASH_CASES[name]
    if isinstance(message, tuple):
        message = message[1] if CONFIG.windows else message[0]
    if message is None:
        line, col = source_location(CRASH_SOURCE, "NEIGHBOUR_CHECK", "casework::eq")
        report = (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
                  host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                  b"assertion `left == right` failed\n  left: 1\n right: 2\n" +
                  (BACKTRACE_NOTE if hint else b""))
        return Ended(name, "failed", printed + report)
    if message == b"":
        return Ended(name, "ok", printed)
    return Ended(name, "failed", printed + crash_report(name, number, message, hint))


def crash_numbers(names: list[str]) -> dict[str, int]:
    """Thread numbers: the main thread is 1, cases get the next in start order."""
    return {name: number for number, name in enumerate(names, start=2)}


def pretty_report(total: int, ended: list[Ended], serial: bool, show_output: bool = False,
                  filtered: int = 0) -> bytes:
    words = {"ok": b"ok", "failed": b"FAILED", "ignored": b"ignored"}
    text = running(total)
    text += b"".join(b"test " + e.name.encode() + b" ... " + words[e.word] + b"\n"
                     for e in ended)
    if show_output:
        passing = [e for e in ended if e.word == "ok"]
        blocks = b"".join(b"---- " + e.name.encode() + b" stdout ----\n" + e.output + b"\n"
                          for e in passing if e.output)
        text += (b"\nsuccesses:\n\n" + blocks + b"\nsuccesses:\n" +
                 b"".join(b"    " + n.encode() + b"\n" for n in sorted(e.name for e in passing)))
    failed = [e for e in ended if e.word == "failed"]
    if failed:
        text += b"\nfailures:\n\n" + b"".join(
            b"---- " + e.name.encode() + b" stdout ----\n" + e.output + b"\n"
            for e in failed if e.output)
        text += b"\nfailures:\n" + b"".join(b"    " + n.encode() + b"\n"
                                            for n in sorted(e.name for e in failed))
    passed = sum(e.word == "ok" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    del serial
    return text + summary(passed, len(failed), ignored, filtered, b"0.00")


def terse_report(total: int, ended: list[Ended], filtered: int = 0) -> bytes:
    text = running(total)
    count = column = 0
    for e in ended:
        if e.word == "failed":
            if column:
                text += b" %d/%d\n" % (count, total)
                column = 0
            count += 1
            text += e.name.encode() + b" --- FAILED\n"
            continue
        text += b"." if e.word == "ok" else b"i"
        count += 1
        column += 1
        if column == 87:
            text += b" %d/%d\n" % (count, total)
            column = 0
    failed = [e for e in ended if e.word == "failed"]
    text += b"\nfailures:\n\n" + b"".join(
        b"---- " + e.name.encode() + b" stdout ----\n" + e.output + b"\n"
        for e in failed if e.output)
    text += b"\nfailures:\n" + b"".join(b"    " + n.encode() + b"\n"
                                        for n in sorted(e.name for e in failed))
    passed = sum(e.word == "ok" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    return text + summary(passed, len(failed), ignored, filtered, b"0.00")


def json_escape(data: bytes) -> bytes:
    out = bytearray()
    named = {0x22: b'\\"', 0x5C: b"\\\\", 0x08: b"\\b", 0x09: b"\\t", 0x0A: b"\\n",
             0x0C: b"\\f", 0x0D: b"\\r"}
    for byte in data:
        if byte in named:
            out += named[byte]
        elif byte < 0x20 or byte == 0x7F:
            out += b"\\u%04x" % byte
        else:
            out.append(byte)
    return bytes(out)


def json_report(total: int, events: list[tuple[str, Ended]], filtered: int = 0) -> bytes:
    """`events`: ("started", case) and ("ended", case) in the order they happen."""
    lines = [b'{ "type": "suite", "event": "started", "test_count": %d }' % total]
    ended = []
    for kind, e in events:
        name = json_escape(e.name.encode())
        if kind == "started":
            lines.append(b'{ "type": "test", "event": "started", "name": "' + name + b'" }')
            continue
        ended.append(e)
        line = b'{ "type": "test", "name": "' + name + b'", "event": "' + e.word.encode() + b'"'
        if e.output and e.word != "ok":
            line += b', "stdout": "' + json_escape(e.output) + b'"'
        lines.append(line + b" }")
    passed = sum(e.word == "ok" for e in ended)
    failed = sum(e.word == "failed" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    lines.append(b'{ "type": "suite", "event": "%s", "passed": %d, "failed": %d, "ignored": %d, '
                 b'"measured": 0, "filtered_out": %d, "exec_time": 0 }'
                 % (b"ok" if failed == 0 else b"failed", passed, failed, ignored, filtered))
    return b"".join(line + b"\n" for line in lines)


def cdata(data: bytes) -> bytes:
    """Captured output as the JUnit document carries it: "]]>" and "<?" split
    between sections, line breaks as references between sections, and no
    empty section between two line breaks."""
    text = data.decode("utf-8", "replace").encode()
    text = text.replace(b"]]>", b"]]]]><![CDATA[>").replace(b"<?", b"<]]><![CDATA[?")
    pieces = re.split(rb"(\r|\n)", text)
    out = b"<![CDATA[" + pieces[0]
    for i in range(1, len(pieces), 2):
        out += b"]]>" if i == 1 or pieces[i - 1] else b""
        out += b"&#xA;" if pieces[i] == b"\n" else b"&#xD;"
        last = i + 2 == len(pieces)
        if pieces[i + 1] or last:
            out += b"<![CDATA[" + pieces[i + 1]
    return out + b"]]>"


def junit_report(total: int, ended: list[Ended]) -> bytes:
    failed = sum(e.word == "failed" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    text = (b'<?xml version="1.0" encoding="UTF-8"?><testsuites>'
            b'<testsuite name="test" package="test" id="0" errors="0" failures="%d" tests="%d" '
            b'skipped="%d" >' % (failed, total, ignored))
    for e in ended:
        head = b'<testcase classname="unit" name="' + e.name.encode() + b'" time="0"'
        if e.word == "ok":
            text += head + b"/>"
        elif e.word == "failed":
            text += head + b'><failure type="assert"/>'
            if e.output:
                text += b"<system-out>" + cdata(e.output) + b"</system-out>"
            text += b"</testcase>"
    return text + b"<system-out/><system-err/></testsuite></testsuites>\n"


def hint_owner(stdout: bytes, json_text: bool = False) -> str:
    """The case whose failure report was the first of the process (it carries
    the stack-trace hint): in a parallel run, whichever reported first."""
    note = BACKTRACE_NOTE.rstrip(b"\n")
    if json_text:
        note = json_escape(note)
    owners = []
    for name in CRASH_TABLE:
        quoted = b"thread '" + name.encode() + b"'"
        at = stdout.find(quoted)
        while at >= 0:
            end = stdout.find(b"thread '", at + 1)
            block = stdout[at:end if end >= 0 else len(stdout)]
            if note in block and name not in owners:
                owners.append(name)
            at = stdout.find(quoted, at + 1)
    return owners[0] if len(owners) == 1 else f"<{len(owners)} reports carry the hint>"


def crash_run_cases(listed: list[str]) -> list[str]:
    return [n for n in listed if n not in CRASH_ON_REQUEST]


class CrashTest(unittest.TestCase):
    """Cases that crash the process fail with a report of the crash, and the
    run goes on and ends with a complete report in every format."""

    def setUp(self):
        if not CONFIG.crash:
            self.skipTest("no --crash given")
        self.listed = crash_listed()
        self.run_cases = crash_run_cases(self.listed)
        self.numbers = crash_numbers(self.run_cases)

    def ended_in(self, order: list[str], hint: str) -> list[Ended]:
        return [Ended(n, "ignored", b"") if n in CRASH_ON_REQUEST else
                crash_outcome(n, self.numbers[n], n == hint) for n in order]

    def first_failure(self, order: list[str]) -> str:
        return next(n for n in order if n in self.run_cases and CRASH_CASES[n][1] != b"")

    def order_of_results(self, stdout: bytes, pattern: bytes) -> list[str]:
        return [m.decode() for m in re.findall(pattern, stdout, re.M)]

    def test_only_the_undefined_behaviour_sanitizer_build_leaves_cases_out(self):
        left_out = CRASH_UB_DIAGNOSED if CONFIG.ub_sanitizer else set()
        self.assertEqual(self.listed, [n for n in CRASH_TABLE if n not in left_out])

    def test_pretty_serial(self):
        result = run(CONFIG.crash, ["--test-threads=1"], FIXED_CLOCK)
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, True), b"", 101))

    def test_pretty_serial_show_output(self):
        result = run(CONFIG.crash, ["--test-threads=1", "--show-output"], FIXED_CLOCK)
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, True, True), b"", 101))

    def test_pretty_parallel(self):
        result = run(CONFIG.crash, ["--test-threads=4"], FIXED_CLOCK)
        order = self.order_of_results(result.stdout, rb"^test ([a-z_]+) \.\.\. ")
        self.assertEqual(sorted(order), self.listed, result.stdout)
        ended = self.ended_in(order, hint_owner(result.stdout))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, False), b"", 101))

    def test_terse_serial_and_parallel(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-q", "--test-threads=" + threads], FIXED_CLOCK)
                order = self.listed
                if threads != "1":
                    # The order of the results: failures name themselves; of
                    # the marks only their number is seen, and passing and
                    # ignored marks are told apart by the failures between them.
                    order = self.terse_order(result.stdout)
                hint = hint_owner(result.stdout) if threads != "1" else self.first_failure(order)
                ended = self.ended_in(order, hint)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (terse_report(len(self.listed), ended), b"", 101))

    def terse_order(self, stdout: bytes) -> list[str]:
        """A completion order consistent with a terse report: the failed cases
        where their lines stand; in each run of marks the passing ("."), then
        the ignored ("i") cases, each group in table order, as they are seen."""
        body = stdout.split(b"\nfailures:\n", 1)[0].split(b"tests\n", 1)[-1]
        marks = []
        for line in filter(None, body.split(b"\n")):
            if line.endswith(b" --- FAILED"):
                marks.append(line[:-len(b" --- FAILED")].decode())
            else:
                marks.extend(chr(c) for c in line.split(b" ")[0])
        ok = [n for n in self.run_cases if CRASH_CASES[n][1] == b""]
        ignored = [n for n in self.listed if n in CRASH_ON_REQUEST]
        order = []
        for mark in marks:
            if mark == ".":
                order.append(ok.pop(0) if ok else "<extra .>")
            elif mark == "i":
                order.append(ignored.pop(0) if ignored else "<extra i>")
            else:
                order.append(mark)
        return order

    def test_json_serial_and_parallel(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-X", "experimental", "--format=json",
                                            "--test-threads=" + threads],
                             {**EXPERIMENTAL, **FIXED_CLOCK})
                events = check_json_lines(self, result.stdout)
                sequence = [("started" if e.get("event") == "started" else "ended", e["name"])
                            for e in events if e.get("type") == "test"]
                self.assertEqual(sorted(n for k, n in sequence if k == "started"), self.listed)
                hint = (hint_owner(result.stdout, json_text=True) if threads != "1"
                        else self.first_failure(self.listed))
                outcomes = {e.name: e for e in self.ended_in(self.listed, hint)}
                expected = json_report(len(self.listed),
                                       [(kind, outcomes[name]) for kind, name in sequence])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 101))

    def test_junit_serial_and_parallel_valid_against_the_schema(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-X", "experimental", "--format=junit",
                                            "--test-threads=" + threads],
                             {**EXPERIMENTAL, **FIXED_CLOCK})
                order = [m.decode() for m in re.findall(rb'<testcase classname="unit" name="'
                                                        rb'([a-z_]+)"', result.stdout)]
                self.assertEqual(sorted(order), self.run_cases)
                hint = (hint_owner(result.stdout) if threads != "1"
                        else self.first_failure(self.listed))
                ignored = [Ended(n, "ignored", b"") for n in CRASH_ON_REQUEST]
                expected = junit_report(len(self.listed), self.ended_in(order, hint) + ignored)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 101))
                check_junit(self, result.stdout)

    def test_logfile_records_every_case(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "crash.log")
            result = run(CONFIG.crash, ["--logfile", log, "-q", "--test-threads=1"],
                         FIXED_CLOCK)
            with open(log, "rb") as f:
                logged = from_text_mode(f.read())
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual(logged, b"".join(e.word.encode() + b" " + e.name.encode() + b"\n"
                                          for e in ended))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def test_a_crash_with_the_backtrace_setting_notes_that_there_is_no_trace(self):
        result = run(CONFIG.crash, ["--test-threads=1", "--exact", "aborts"],
                     {**FIXED_CLOCK, "CASEWORK_BACKTRACE": "1"})
        line, col = case_location(CRASH_SOURCE, "aborts")
        report = (b"about to abort\n\nthread 'aborts' (2) failed at " +
                  host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                  b"the case aborted (SIGABRT)\n"
                  b"note: no stack trace: the failure was seen from outside the case's thread\n")
        expected = (running(1) + b"test aborts ... FAILED\n\nfailures:\n\n"
                    b"---- aborts stdout ----\n" + report + b"\n\nfailures:\n    aborts\n" +
                    summary(0, 1, 0, len(self.listed) - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))


    def test_a_crash_report_names_the_open_section_and_contexts(self):
        result = run(CONFIG.crash, ["--ignored", "--test-threads=1", "--exact",
                                    "aborts_in_a_section"], FIXED_CLOCK)
        line, col = case_location(CRASH_SOURCE, "aborts_in_a_section")
        report = (b"\nthread 'aborts_in_a_section' (2) failed at " +
                  host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                  b"the case aborted (SIGABRT)\nsection: load\ncontext: row 7 of \"a b\"\n" + BACKTRACE_NOTE)
        expected = (running(1) + b"test aborts_in_a_section ... FAILED\n\nfailures:\n\n"
                    b"---- aborts_in_a_section stdout ----\n" + report +
                    b"\n\nfailures:\n    aborts_in_a_section\n" +
                    summary(0, 1, 0, len(self.listed) - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))


class CrashStallTest(unittest.TestCase):
    """After a crash, cases that never end are given up, and the report ends."""

    def setUp(self):
        if not CONFIG.crash:
            self.skipTest("no --crash given")
        self.listed = crash_listed()

    def test_a_case_waiting_for_a_lock_the_crashed_case_holds_is_given_up(self):
        result = run(CONFIG.crash, ["--ignored", "--test-threads=2", "--exact",
                                    "held_lock_crashes", "held_lock_waits"],
                     {"FIXTURE_CRASH_GRACE_MS": "1500"})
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


def crash_outcome_with(name: str, numbers: dict[str, int], printed: bytes, message: bytes,
                       hint: bool) -> Ended:
    return Ended(name, "failed", printed + crash_report(name, numbers[name], message, hint))


# ---------------------------------------------------------------------------
# Cases that end the whole process, and runs stopped from outside:
# casework_fixture_ends under its supervising parent


ENDS_SOURCE = "crates/casework/tests/e2e/fixture_ends.cpp"
ENDS_STEPS = ["step_%02d" % n for n in range(20)]  # even ones pass, odd ones fail
# How each case other than the steps ends when it runs alone: its captured
# output and the message of its failure (b"": it passes; None: its check fails).
ENDS_CASES = {
    "a_passes": (b"a passing neighbour\n", b""),
    "exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "exits_with_101": (b"", b"the case ended the process with exit status 101"),
    "fails_a_check": (b"a failing neighbour\n", None),
    "forks_a_child_that_aborts": (b"", b""),
    "forks_a_child_that_exits": (b"", b""),
    "is_killed": (b"", b"the process was killed by signal 9 (SIGKILL) while this case ran"),
    "quick_exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "underscore_exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "z_passes": (b"", b""),
}
ENDS_TAMPERING = ["tampers_with_cout_buffer", "tampers_with_cout_format", "tampers_with_cout_state"]
ENDS_LEFT_THREAD = ["leaves_a_thread_writing", "waits_for_the_thread_left_writing"]
ENDS_ON_REQUEST = {"never_returns", "crashes_with_standard_output_full", *ENDS_TAMPERING,
                   *ENDS_LEFT_THREAD}
ENDS_POSIX = {"is_killed", "forks_a_child_that_aborts", "forks_a_child_that_exits",
              "crashes_with_standard_output_full"}
# Left out under the sanitizers (a fork in a process with threads can leave
# their locks taken in the child).
ENDS_FORKS = {"forks_a_child_that_aborts", "forks_a_child_that_exits"}


def ends_left_out() -> set[str]:
    """The cases of the ends fixture that this build leaves out."""
    return (ENDS_POSIX if CONFIG.windows else set()) | (ENDS_FORKS if CONFIG.sanitized else set())
STOP_SIGNALS = {"SIGTERM": 15, "SIGINT": 2, "SIGHUP": 1}


def ends_table_size() -> int:
    """The number of cases in this platform's ends fixture."""
    return len((set(ENDS_CASES) | set(ENDS_STEPS) | ENDS_ON_REQUEST) - ends_left_out())


def ends_report(name: str, number: int, message: bytes, hint: bool, check: bool = False) -> bytes:
    """The failure report of a case of the ends fixture: at the case's name, or
    at its check."""
    if check:
        line, col = source_location(ENDS_SOURCE, "ENDS_CHECK", "casework::eq")
    else:
        line, col = case_location(ENDS_SOURCE, name)
    return (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
            host_path(ENDS_SOURCE).encode() + b":%d:%d:\n" % (line, col) + message + b"\n" +
            (BACKTRACE_NOTE if hint else b""))


def ends_outcome(name: str, number: int, hint: bool) -> Ended:
    printed, message = ENDS_CASES[name]
    if message == b"":
        return Ended(name, "ok", printed)
    if message is None:
        return Ended(name, "failed", printed + ends_report(
            name, number, b"assertion `left == right` failed\n  left: 1\n right: 2", hint, True))
    return Ended(name, "failed", printed + ends_report(name, number, message, hint))


def console_results(stdout: bytes, twice: list[str] | None = None) -> dict[str, str]:
    """Every case that a pretty report shows as finished, with its outcome word.
    A case shown twice is an error, unless `twice` is given: then the names
    shown twice with the same outcome are added to it."""
    words = {b"ok": "ok", b"FAILED": "failed", b"ignored": "ignored"}
    found = {}
    for name, word in re.findall(rb"^test ([a-z_0-9]+) \.\.\. (ok|FAILED|ignored)$", stdout, re.M):
        name = name.decode()
        if name in found:
            assert twice is not None and found[name] == words[word], f"{name!r} reported twice"
            twice.append(name)
        found[name] = words[word]
    return found


def report_file_results(path: str) -> dict[str, str]:
    """Every case of a report file with its outcome; a case in it twice is an error."""
    found = {}
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        name = case.get("name")
        assert name not in found, f"{name} in the report file twice"
        kinds = {child.tag for child in case}
        found[name] = ("failed" if "failure" in kinds else
                       "ignored" if "skipped" in kinds else "ok")
    return found


def child_pids(pid: int) -> list[int]:
    try:
        text = Path(f"/proc/{pid}/task/{pid}/children").read_text()
    except OSError:
        return []
    return [int(word) for word in text.split()]


def without_wine_exit_line(stderr: bytes) -> bytes:
    """Under wine, a process that a case ends with exit() while its other
    threads call the wine server now and then gets wine's own line
    "wine client error:<thread>: sendmsg: Bad file descriptor" on standard
    error as it tears down (about one run in ten under load): that line is
    taken out. Elsewhere standard error is returned as read."""
    if not CONFIG.launcher:
        return stderr
    return re.sub(rb"^wine client error:[0-9a-f]+: sendmsg: Bad file descriptor\n", b"", stderr,
                  flags=re.M)


def skip_unless_supervised(test: unittest.TestCase) -> None:
    if not CONFIG.ends:
        test.skipTest("no --ends given")
    if not CONFIG.supervised:
        test.skipTest("runs get no supervising parent on Windows yet")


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

    def test_a_child_stuck_on_a_lock_the_crashed_case_holds_is_killed(self):
        # Without capture the harness writes the console through the C
        # library's stream, whose lock the crashed case keeps for good: the
        # child stops making progress, and the parent kills it after its grace
        # time (3 s), reports the crash and runs the rest in a new child.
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
        out, err = proc.communicate(timeout=30)
        self.assertEqual((err, proc.returncode), (b"", 101))
        report = out.replace(b"filler line\n", b"")
        self.assertEqual(console_results(report),
                         {"crashes_with_standard_output_full": "failed", "z_passes": "ok"})
        self.assertIn(b"\nthe case aborted (SIGABRT)\n", report)
        self.assertTrue(report.endswith(summary(1, 1, 0, ends_table_size() - 2,
                                                suite_time_of(report))), report[-300:])
        self.assertGreaterEqual(time.monotonic() - started, 4.5)

    def test_cases_after_a_stall_run_in_a_new_child(self):
        # A case waits for good for a lock that the crashed case holds: after
        # the grace time it is given up; the case after it runs in a new child
        # (without the parent, it is reported as not run).
        names = ["held_lock_crashes", "held_lock_waits", "zz_passes_last"]
        listed = crash_listed()
        numbers = crash_numbers(names[:2])
        crashed = crash_outcome_with("held_lock_crashes", numbers, b"",
                                     b"the case aborted (SIGABRT)", True)
        stalled = crash_outcome_with("held_lock_waits", numbers, b"",
                                     b"the case did not finish after another case crashed", False)
        not_run = Ended("zz_passes_last", "failed", b"note: the case was not run: the run ended "
                        b"after a crashed case left others stuck")
        for supervise, last in (("1", Ended("zz_passes_last", "ok", b"")), ("0", not_run)):
            with self.subTest(supervise=supervise):
                result = run(CONFIG.crash, ["--include-ignored", "--test-threads=1", "--exact"] +
                             names, {"FIXTURE_CRASH_GRACE_MS": "1000",
                                     "CASEWORK_SUPERVISE": supervise}, timeout=30)
                expected = pretty_report(3, [crashed, stalled, last], True,
                                         filtered=len(listed) - 3)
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


def start(exe: str, args: list[str], env: dict) -> subprocess.Popen:
    argv, executable, cwd = command(exe, args)
    return subprocess.Popen(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def read_until(proc: subprocess.Popen, marker: bytes) -> bytes:
    """Reads the program's output until `marker` has come (or it ended)."""
    seen = b""
    while marker not in seen:
        piece = os.read(proc.stdout.fileno(), 4096)
        if not piece:
            break
        seen += piece
    return seen


class CoutTamperingTest(unittest.TestCase):
    """The report goes through a stream of the harness's own: a case that
    replaces std::cout's buffer, changes its number format and locale, or sets
    badbit changes nothing of it, in any format, with or without the parent."""

    def test_every_format(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")
        names = ENDS_TAMPERING + ["z_passes"]
        listed = ends_table_size()
        ended = [Ended(n, "ok", b"") for n in names]
        events = []
        for e in ended:
            events += [("started", e), ("ended", e)]
        filtered = listed - len(names)
        expected = {
            "pretty": pretty_report(len(names), ended, True, filtered=filtered),
            "terse": running(len(names)) + b"." * len(names) + summary(
                len(names), 0, 0, filtered, b"0.00"),
            "json": json_report(len(names), events, filtered),
            "junit": junit_report(len(names), ended),
        }
        for supervise in ("0", "1"):
            for form, stdout in expected.items():
                with self.subTest(supervise=supervise, format=form):
                    result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                               "--include-ignored", "--test-threads=1",
                                               "--exact"] + names,
                                 {**EXPERIMENTAL, **FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise})
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (stdout, b"", 0))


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


class StopTest(unittest.TestCase):
    """SIGTERM, SIGINT or SIGHUP to the program stops the run with a complete
    report and status 101; a child killed from outside costs the cases it ran."""

    def setUp(self):
        skip_unless_supervised(self)
        if CONFIG.windows:
            self.skipTest("POSIX signals: on Windows the run is stopped by console control "
                          "events, which no console under wine delivers to this test")

    def test_a_case_that_never_returns_is_stopped_by_each_signal(self):
        for name, number in STOP_SIGNALS.items():
            with self.subTest(signal=name):
                proc = start(CONFIG.ends, ["--ignored", "--test-threads=1", "--exact", "never_returns"],
                             FIXED_CLOCK)
                head = read_until(proc, b"test never_returns ... ")
                time.sleep(0.1)
                proc.send_signal(number)
                rest, err = proc.communicate(timeout=30)
                message = b"the run was stopped by signal %d (%s) while this case ran" % (
                    number, name.encode())
                ended = Ended("never_returns", "failed", ends_report(
                    "never_returns", 2, message, True))
                total = ends_table_size() - 1
                self.assertEqual((head + rest, err, proc.returncode),
                                 (pretty_report(1, [ended], True, filtered=total), b"", 101))

    def test_cases_not_started_are_reported_not_run(self):
        proc = start(CONFIG.ends, ["--test-threads=1", "step_"],
                     {"FIXTURE_STEP_MS": "30"})
        head = read_until(proc, b"test step_03 ... ")
        proc.send_signal(signal.SIGTERM)
        rest, err = proc.communicate(timeout=30)
        stdout = head + rest
        self.assertEqual((err, proc.returncode), (b"", 101))
        shown = console_results(stdout)
        self.assertEqual(sorted(shown), ENDS_STEPS)
        self.assertEqual([shown[n] for n in ENDS_STEPS[:3]], ["ok", "failed", "ok"])
        self.assertIn(b"the run was stopped by signal 15 (SIGTERM) while this case ran\n",
                      stdout)
        not_run = b"note: the case was not run: the run was stopped by signal 15 (SIGTERM) " \
                  b"before it started"
        self.assertEqual(stdout.count(not_run) + sum(w == "ok" for w in shown.values()) +
                         stdout.count(b"assertion `left == right` failed") + 1, len(ENDS_STEPS))

    def many_stopped_runs(self, runs: int, stop, twice: list[str] | None = None) -> None:
        """`runs` runs of the steps, four at a time, each stopped by `stop(proc)`
        at a random moment once it has started: each ends with status 101, a
        report file valid against the schema, and every case the console
        showed finished in that file with the same outcome. With `twice`, a
        case may be shown twice with one outcome (and is added to it)."""
        rng = random.Random(19)

        def one(index: int):
            with tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                threads = "1" if index % 2 else "4"
                proc = start(CONFIG.ends, ["--test-threads=" + threads, "step_"],
                             {"FIXTURE_STEP_MS": "3", "XML_OUTPUT_FILE": report})
                head = read_until(proc, b"running 20 tests\n")
                time.sleep(rng.uniform(0, 0.04))
                stop(proc)
                rest, err = proc.communicate(timeout=60)
                problems = []
                if proc.returncode != 101:
                    problems.append(f"status {proc.returncode}")
                if not os.path.exists(report):
                    return problems + ["no report file"]
                lint = subprocess.run([shutil.which("xmllint"), "--noout", "--schema",
                                       str(SCHEMA), report], capture_output=True, check=False)
                if lint.returncode != 0:
                    problems.append(lint.stderr.decode(errors="replace"))
                    return problems
                try:
                    shown = console_results(head + rest, twice)
                except AssertionError as error:
                    return [f"run {index}: {error}"]
                in_file = report_file_results(report)
                if sorted(in_file) != ENDS_STEPS:
                    problems.append(f"report file holds {sorted(in_file)}")
                for name, word in shown.items():
                    if in_file.get(name) != word:
                        problems.append(f"{name}: console {word}, file {in_file.get(name)}")
                return [f"run {index}: {p}" for p in problems]

        if shutil.which("xmllint") is None:
            self.fail("xmllint is missing: install libxml2-utils")
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            problems = [p for found in pool.map(one, range(runs)) for p in found]
        self.assertEqual(problems, [])

    def test_sigterm_at_a_random_moment(self):
        # The child ends within the parent's stop grace as a rule; on a loaded
        # machine it may not, and the parent's SIGKILL can then fall between
        # writing the console and telling the parent (a case shown twice, with
        # the same outcome, as below); rarely.
        twice = []
        self.many_stopped_runs(200, lambda proc: proc.send_signal(signal.SIGTERM), twice)
        self.assertLess(len(twice), 5, twice)

    def test_sigkill_to_the_child_at_a_random_moment(self):
        def kill_child(proc):
            for pid in child_pids(proc.pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        # A kill between writing the console and telling the parent that it
        # did can show a case twice, with the same outcome; rarely.
        twice = []
        self.many_stopped_runs(200, kill_child, twice)
        self.assertLess(len(twice), 5, twice)


class ConsoleStopTest(unittest.TestCase):
    """Windows: Ctrl+C in the program's console stops the run as SIGINT does
    on POSIX, with a complete report and status 101 (a real console under
    wine: tmux)."""

    def setUp(self):
        skip_unless_supervised(self)
        if not CONFIG.windows:
            self.skipTest("console control events are Windows only (StopTest covers POSIX)")
        if shutil.which("tmux") is None:
            self.skipTest("tmux is missing: it gives the program a console")

    def in_console(self, args: list[str], env: dict, ready: bytes, work: str,
                   delay: float = 0.2) -> tuple[bytes, int]:
        """Runs the ends fixture in a console of its own, its standard output
        to a file; presses Ctrl+C `delay` seconds after `ready` is in it;
        returns what it wrote and its exit status."""
        out = os.path.join(work, "out")
        status = os.path.join(work, "status")
        argv, _, cwd = command(CONFIG.ends, args)
        words = ["env", "-i"] + [f"{k}={v}" for k, v in clean_environment(env).items()] + argv
        script = f"cd {shlex.quote(cwd)} && {shlex.join(words)} >{shlex.quote(out)}; " \
                 f"echo $? >{shlex.quote(status)}"
        tmux = ["tmux", "-L", f"casework_e2e_{os.getpid()}"]
        subprocess.run(tmux + ["new-session", "-d", "-s", "stop", script], check=True)
        try:
            until = time.monotonic() + 60
            while not os.path.exists(out) or ready not in Path(out).read_bytes():
                self.assertLess(time.monotonic(), until, "the program did not start")
                time.sleep(0.05)
            time.sleep(delay)
            # A run that has ended meanwhile has taken its console with it.
            subprocess.run(tmux + ["send-keys", "-t", "stop", "C-c"], check=False,
                           capture_output=True)
            while not os.path.exists(status) or not Path(status).read_text().strip():
                self.assertLess(time.monotonic(), until, "the program did not end")
                time.sleep(0.05)
        finally:
            subprocess.run(tmux + ["kill-server"], check=False, capture_output=True)
        return from_text_mode(Path(out).read_bytes()), int(Path(status).read_text())

    def test_ctrl_c_stops_a_case_that_never_returns(self):
        with tempfile.TemporaryDirectory() as work:
            stdout, status = self.in_console(["--ignored", "--test-threads=1", "--exact",
                                              "never_returns"], FIXED_CLOCK,
                                             b"test never_returns ... ", work)
        message = b"the run was stopped by signal 2 (SIGINT) while this case ran"
        ended = Ended("never_returns", "failed", ends_report("never_returns", 2, message, True))
        self.assertEqual((stdout, status), (pretty_report(
            1, [ended], True, filtered=ends_table_size() - 1), 101))

    def test_ctrl_c_reports_the_cases_not_started(self):
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.xml")
            stdout, status = self.in_console(["--test-threads=1", "step_"],
                                             {"FIXTURE_STEP_MS": "50", "XML_OUTPUT_FILE": report},
                                             b"test step_03 ... ", work)
            self.assertEqual(status, 101)
            shown = console_results(stdout)
            self.assertEqual(sorted(shown), ENDS_STEPS)
            self.assertIn(b"note: the case was not run: the run was stopped by signal 2 "
                          b"(SIGINT) before it started", stdout)
            check_schema(self, report)
            self.assertEqual(report_file_results(report), shown)

    def test_ctrl_c_at_a_random_moment(self):
        # Serially or in parallel, Ctrl+C anywhere in the run: status 101, a
        # report file valid against the schema, and every case that the
        # console showed finished in it with the same outcome.
        rng = random.Random(19)
        problems = []
        stopped = 0
        for index in range(20):
            threads = "1" if index % 2 else "4"
            with tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                stdout, status = self.in_console(
                    ["--test-threads=" + threads, "step_"],
                    {"FIXTURE_STEP_MS": "30", "XML_OUTPUT_FILE": report},
                    b"running 20 tests\n", work, rng.uniform(0, 0.3))
                if status != 101:
                    problems.append(f"run {index}: status {status}")
                stopped += b"(SIGINT)" in stdout
                if not os.path.exists(report):
                    problems.append(f"run {index}: no report file")
                    continue
                check_schema(self, report)
                shown = console_results(stdout)
                in_file = report_file_results(report)
                if sorted(in_file) != ENDS_STEPS:
                    problems.append(f"run {index}: report file holds {sorted(in_file)}")
                problems += [f"run {index}: {name}: console {word}, file {in_file.get(name)}"
                             for name, word in shown.items() if in_file.get(name) != word]
        self.assertEqual(problems, [])
        self.assertGreater(stopped, 5, "Ctrl+C came after most runs had ended")


class TimeLimitTest(unittest.TestCase):
    """CASEWORK_CASE_TIMEOUT: a case past it fails with its output so far and
    where its thread was, and the run goes on."""

    def setUp(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")
        if CONFIG.windows:
            self.skipTest("a thread cannot be stopped where it is on Windows (the case is "
                          "given up and runs on)")

    def test_the_case_fails_with_its_output_and_where_it_was(self):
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
        self.assertTrue(any("never_returns_case_body" in f for f in frames), frames)
        self.assertGreaterEqual(float(suite_time_of(result.stdout)), 0.5)

    def test_the_run_goes_on_in_every_format(self):
        for form in ("pretty", "terse", "json", "junit"):
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                report = os.path.join(work, "report.xml")
                result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                           "--include-ignored", "--test-threads=3",
                                           "never_returns", "step_0"],
                             {**EXPERIMENTAL, "CASEWORK_CASE_TIMEOUT": "0.4",
                              "XML_OUTPUT_FILE": report}, timeout=30)
                self.assertEqual((result.stderr, result.status), (b"", 101))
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


# ---------------------------------------------------------------------------


# ---------------------------------------------------------------------------
# The HTML report (CASEWORK_REPORT_HTML): casework_fixture_html

HTML_SOURCE = "crates/casework/tests/e2e/fixture_html.cpp"
HTML_GOLDEN = GOLDEN_DIR / "html_report.html"
HTML_GOLDEN_HOST = "golden-host"
# The golden page's run: one worker, the fixture's clock (each case takes the
# time its body names), every outcome the page colours.
HTML_ARGS = ["-X", "experimental", "--ensure-time", "--test-threads=1"]
HTML_ENV = {**EXPERIMENTAL, **FIXED_CLOCK}
# Each case of the golden run: its name as the page shows it (control
# characters as U+FFFD) and its outcome.
HTML_CASES = {
    '<script>alert("name")</script>': "passed",
    "]]> 'in' a \"name\"": "passed",
    "aborts": "crashed",
    "bell\ufffd and tab\t in a name": "passed",
    "fails_with_markup": "failed",
    "ignored_case": "ignored",
    "passes": "passed",
    "runs_too_long": "timed out",
}
HTML_VOID = {"meta", "br", "hr", "img", "input", "link", "col", "area", "base", "wbr"}
HTML_SVG_EMPTY = {"rect", "line"}


class PageReader(html.parser.HTMLParser):
    """Reads a report page back: checks that every element is closed in order,
    and keeps the rows of its tables, its failure blocks, its timeline shapes
    and every reference to something outside the page."""

    def __init__(self, test: unittest.TestCase):
        super().__init__(convert_charrefs=True)
        self.test = test
        self.open: list[str] = []
        self.tables: dict[str, list[list[tuple[dict, str]]]] = {}
        self.table: str | None = None
        self.row: list[tuple[dict, str]] | None = None
        self.cell: list | None = None
        self.details: list[dict] = []
        self.shapes: list[dict] = []
        self.outside: list[str] = []
        self.scripts = 0
        self.text: list[str] = []
        self.titles: list[str] = []
        self.in_title = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("src", "href"):
            if key in a:
                self.outside.append(f"{tag} {key}={a[key]}")
        if tag == "link" or (tag == "script" and "src" in a):
            self.outside.append(tag)
        if tag == "script":
            self.scripts += 1
        if tag in HTML_VOID:
            return
        self.open.append(tag)
        if tag == "table":
            self.table = a.get("id", "")
            self.tables[self.table] = []
        elif tag == "tr" and self.table is not None and "tbody" in self.open:
            self.row = []
        elif tag == "td" and self.row is not None:
            self.cell = [a, ""]
        elif tag == "details":
            self.details.append({"summary": "", "pre": []})
        elif tag == "pre" and "details" in self.open:
            self.details[-1]["pre"].append("")
        elif tag in ("rect",) and a.get("class", "").split()[0:1] in (["bar"], ["cell"]):
            self.shapes.append(a)
        elif tag == "title" and "svg" in self.open:
            self.in_title = True
            self.titles.append("")

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in HTML_VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        if tag in HTML_VOID:
            return
        self.test.assertTrue(self.open, f"</{tag}> closes nothing")
        self.test.assertEqual(self.open[-1], tag, f"</{tag}> closes <{self.open[-1]}>")
        self.open.pop()
        if tag == "td" and self.cell is not None:
            self.row.append((self.cell[0], self.cell[1]))
            self.cell = None
        elif tag == "tr" and self.row is not None:
            self.tables[self.table].append(self.row)
            self.row = None
        elif tag == "table":
            self.table = None
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        self.text.append(data)
        if self.cell is not None:
            self.cell[1] += data
        if "summary" in self.open and self.details:
            self.details[-1]["summary"] += data
        if "pre" in self.open and self.details:
            self.details[-1]["pre"][-1] += data
        if self.in_title:
            self.titles[-1] += data


def read_page(test: unittest.TestCase, page: bytes) -> PageReader:
    text = page.decode("utf-8")  # strict: the page is UTF-8 throughout
    test.assertTrue(text.startswith("<!DOCTYPE html>\n"), text[:40])
    reader = PageReader(test)
    reader.feed(text)
    reader.close()
    test.assertEqual(reader.open, [], "every element is closed")
    test.assertEqual(reader.outside, [], "the page needs nothing from outside")
    test.assertEqual(reader.scripts, 1, "one inline script")
    test.assertEqual(len(re.findall(r"https?:", text)), 1, "only the SVG namespace names a URL")
    return reader


def page_cases(reader: PageReader) -> dict[str, str]:
    """Name -> outcome from the table of every case; each name once."""
    rows = reader.tables["cases"]
    names = [row[1][1] for row in rows]
    cases = {row[1][1]: row[2][1] for row in rows}
    return names, cases


def host_in_page(page: bytes) -> str:
    m = re.search(rb"<dt>Host</dt><dd>([^<]*)</dd>", page)
    return m.group(1).decode() if m else ""


def html_golden_bytes(page: bytes) -> bytes:
    """The golden form of a page: the host's name as HTML_GOLDEN_HOST and, in
    the Windows build, the source path with Linux separators."""
    host = host_in_page(page)
    page = page.replace(f"<dt>Host</dt><dd>{host}</dd>".encode(),
                        f"<dt>Host</dt><dd>{HTML_GOLDEN_HOST}</dd>".encode(), 1)
    if CONFIG.windows:
        page = page.replace(HTML_SOURCE.replace("/", "\\").encode(), HTML_SOURCE.encode())
    return page


def run_html(args: list[str], env: dict, page: str | None, timeout: float = 60) -> Result:
    extra = dict(env)
    if page is not None:
        extra["CASEWORK_REPORT_HTML"] = page
    return run(CONFIG.html, args, extra, timeout=timeout)


def png_pixels(data: bytes) -> tuple[int, int, list[bytes]]:
    """(width, height, rows of RGB triples as bytes) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour = header[8], header[9]
    assert depth == 8 and colour in (2, 6), (depth, colour)
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + pred) & 0xFF
        previous = line
        rows.append(bytes(line[i] for i in range(stride) if i % step < 3))
    return width, height, rows


def chromium() -> str | None:
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class HtmlReportTest(unittest.TestCase):
    """The HTML report: a golden page, read back and drawn by a browser; its
    escaping; the run ends on which it is written; and no other output of the
    run changes by a byte for it."""

    def setUp(self):
        if not CONFIG.html:
            self.skipTest("no --html given")
        self.workdir = tempfile.mkdtemp(prefix="casework_html_")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def page_of(self, args: list[str], env: dict, name: str = "page.html",
                timeout: float = 60) -> tuple[Result, bytes]:
        page = self.path(name)
        result = run_html(args, env, page, timeout)
        with open(page, "rb") as f:
            return result, f.read()

    def test_golden_page(self):
        without = run_html(HTML_ARGS, HTML_ENV, None)
        result, page = self.page_of(HTML_ARGS, HTML_ENV)
        # Writing the page changes nothing else.
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (without.stdout, without.stderr, without.status))
        self.assertEqual(result.status, 101)
        self.assertEqual(host_in_page(page).lower(), socket.gethostname().lower())
        self.assertEqual(html_golden_bytes(page), HTML_GOLDEN.read_bytes())

        reader = read_page(self, page)
        names, cases = page_cases(reader)
        self.assertEqual(sorted(names), sorted(HTML_CASES), "every case once")
        self.assertEqual(cases, HTML_CASES)
        failed = {n: o for n, o in HTML_CASES.items() if o in ("failed", "crashed", "timed out")}
        self.assertEqual([d["summary"].split(" (")[0] for d in reader.details],
                         [f"{o} {n}" for n, o in failed.items()])
        # The timeline: one shape per case that ran, or a cell that counts it.
        ran = [n for n, o in HTML_CASES.items() if o != "ignored"]
        counted = sum(int(s.get("data-cases", "1")) for s in reader.shapes)
        self.assertEqual(counted, len(ran))
        for name in ran:
            self.assertEqual(sum(t.startswith(name + ": ") for t in reader.titles), 1, name)
        text = "".join(reader.text)
        self.assertIn("test result: FAILED. 4 passed; 3 failed; 1 ignored; 0 measured; "
                      "0 filtered out; finished in 0.28s", text)
        self.assertIn("casework_fixture_html -X experimental --ensure-time --test-threads=1",
                      text)

    def test_every_console_report_stays_as_it_is(self):
        for scenario in SCENARIOS:
            if "--list" in scenario.args or "--help" in scenario.args:
                continue
            with self.subTest(scenario=scenario.name):
                page = self.path(scenario.name + ".html")
                result, logged = run_scenario(replace(scenario, env={
                    **scenario.env, "CASEWORK_REPORT_HTML": page}), self.workdir)
                out_path, log_path = golden_paths(scenario)
                self.assertEqual(result.stdout, golden_bytes(out_path, scenario.json))
                self.assertEqual((result.stderr, result.status), (b"", scenario.status))
                if scenario.logfile:
                    self.assertEqual(logged, golden_bytes(log_path))
                with open(page, "rb") as f:
                    read_page(self, f.read())

    def test_markup_in_names_and_output_is_text(self):
        _, page = self.page_of(HTML_ARGS, HTML_ENV)
        reader = read_page(self, page)
        # Read back as text, each is what the case wrote (control characters
        # and broken bytes as U+FFFD), and none of it became markup.
        names, _ = page_cases(reader)
        self.assertIn('<script>alert("name")</script>', names)
        self.assertIn("]]> 'in' a \"name\"", names)
        self.assertIn("bell\ufffd and tab\t in a name", names)
        [output] = [d["pre"][-1] for d in reader.details
                    if d["summary"].startswith("failed fails_with_markup")]
        self.assertTrue(output.startswith(
            '<script>alert("out")</script> ]]> <!-- comment -->\n'
            "controls: \ufffd \ufffd[31mred\ufffd[0m \ufffd and broken: \ufffd\ufffd \ufffd(\n"),
            output)
        for raw in (b"<script>alert", b"<!-- comment", b"]]>", b"\x01", b"\x1b", b"\x7f",
                    b"\x07"):
            self.assertNotIn(raw, page, raw)

    def test_unwritable_path_is_an_output_error_after_the_whole_report(self):
        missing = os.path.join(self.workdir, "no_such_dir", "page.html")
        without = run_html(HTML_ARGS, HTML_ENV, None)
        result = run_html(HTML_ARGS, HTML_ENV, missing)
        self.assertEqual(result.stdout, without.stdout)
        self.assertEqual(result.stderr,
                         without.stderr + io_error(f"cannot write CASEWORK_REPORT_HTML "
                                                   f"{missing}: {os.strerror(2)}"))
        self.assertEqual(result.status, 101)

    def test_written_on_every_run_end(self):
        passing = ["--skip", "aborts", "--skip", "fails", "--skip", "runs_too_long"]
        table = [
            # (what ends the run, arguments, environment, status, outcomes)
            ("all passed", ["--test-threads=1"] + passing, FIXED_CLOCK, 0,
             {n: o for n, o in HTML_CASES.items() if o in ("passed", "ignored")}),
            ("fail fast", ["-X", "experimental", "--fail-fast", "--test-threads=1", "aborts",
                           "fails_with_markup"],
             HTML_ENV, 101, {"aborts": "crashed", "fails_with_markup": "not run"}),
            ("nothing selected", ["no such case"], FIXED_CLOCK, 0, {}),
            ("parallel, with a crash", ["--test-threads=3"], {}, 101,
             {**HTML_CASES, "runs_too_long": "passed"}),
        ]
        for what, args, env, status, outcomes in table:
            with self.subTest(what):
                result, page = self.page_of(args, env)
                self.assertEqual(result.status, status, result.stderr)
                reader = read_page(self, page)
                names, cases = page_cases(reader)
                self.assertEqual(len(names), len(outcomes))
                self.assertEqual(cases, outcomes)
        with self.subTest("the report cannot be written"):
            page = self.path("closed.html")
            result = run_with_closed(CONFIG.html, ["--test-threads=1"] + passing, (1,),
                                     {**FIXED_CLOCK, "CASEWORK_REPORT_HTML": page})
            self.assertEqual(result.status, 101)
            self.assertIn(b"error: io error when listing tests: ", result.stderr)
            with open(page, "rb") as f:
                read_page(self, f.read())
        with self.subTest("a listing writes no page"):
            page = self.path("listing.html")
            self.assertEqual(run_html(["--list"], {}, page).status, 0)
            self.assertFalse(os.path.exists(page))

    def test_the_page_is_the_same_without_the_parent(self):
        # The child writes the page of a run that ends normally, as the one
        # process of an unsupervised run does: byte for byte the same.
        _, supervised = self.page_of(HTML_ARGS, HTML_ENV, "supervised.html")
        _, alone = self.page_of(HTML_ARGS, {**HTML_ENV, "CASEWORK_SUPERVISE": "0"}, "alone.html")
        self.assertEqual(html_golden_bytes(alone), html_golden_bytes(supervised))
        self.assertEqual(html_golden_bytes(alone), HTML_GOLDEN.read_bytes())

    def test_wide_run_is_bounded(self):
        result, page = self.wide_page()
        self.assertEqual(result.status, 101)
        reader = read_page(self, page)
        names, cases = page_cases(reader)
        self.assertEqual(len(names), 10_000)
        self.assertEqual(names, [f"case_{i:05}" for i in range(10_000)])
        self.assertEqual(sum(o == "failed" for o in cases.values()), 10)
        # The timeline counts every case, in at most two shapes per pixel column and lane.
        self.assertEqual(sum(int(s.get("data-cases", "1")) for s in reader.shapes), 10_000)
        self.assertLessEqual(len(reader.shapes), 4 * 1000)
        # About a hundred bytes for each row of the table of every case, and
        # the rest bounded by the timeline's size.
        self.assertLess(len(page), 10_000 * 200 + 4 * 1000 * 300)

    # The 10,000-case run, made once for the tests that read it (under wine
    # it takes a while).
    wide: tuple[Result, bytes] | None = None

    def wide_page(self) -> tuple[Result, bytes]:
        if HtmlReportTest.wide is None:
            HtmlReportTest.wide = self.page_of(["--test-threads=4"],
                                               {"FIXTURE_HTML_CASES": "10000"}, "wide.html",
                                               timeout=240)
        result, page = HtmlReportTest.wide
        with open(self.path("wide.html"), "wb") as f:
            f.write(page)
        return result, page

    def test_browser_draws_the_pages(self):
        browser = chromium()
        if browser is None:
            self.skipTest("chromium is not installed: the pages are not drawn in a browser here")
        _, golden = self.page_of(HTML_ARGS, HTML_ENV, "golden.html")
        _, wide = self.wide_page()
        for name, bound in (("golden.html", 60), ("wide.html", 60)):
            with self.subTest(name):
                profile = tempfile.mkdtemp(prefix="casework_chromium_", dir=self.workdir)
                shot = self.path(name + ".png")
                argv = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", f"--user-data-dir={profile}",
                        "--window-size=1200,1600", f"--screenshot={shot}",
                        Path(self.path(name)).as_uri()]
                if os.geteuid() == 0:
                    argv.insert(1, "--no-sandbox")  # chromium refuses root without it
                start = time.monotonic()
                proc = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=bound + 30, check=False)
                seconds = time.monotonic() - start
                self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
                self.assertLess(seconds, bound)
                with open(shot, "rb") as f:
                    width, height, rows = png_pixels(f.read())
                self.assertEqual((width, height), (1200, 1600))
                pixels = [row[i:i + 3] for row in rows for i in range(0, len(row), 3)]
                white = sum(p == b"\xff\xff\xff" for p in pixels)
                self.assertLess(white, len(pixels) * 0.97, "the page is not blank")
                # The timeline's passed colour is on the screen: the SVG was drawn.
                self.assertGreater(sum(p == b"\x43\xa0\x47" for p in pixels), 100)
        with self.subTest("the tables sort in the browser"):
            # A click on the head of the column "Time" sorts by time, a second
            # one reverses; the outcome column sorts failures first.
            clicks = self.path("clicked.html")
            with open(clicks, "wb") as f:
                f.write(golden.replace(b"</body>", b"<script>var h=document.querySelectorAll("
                                       b"'#cases th');h[4].click();h[4].click();"
                                       b"document.querySelectorAll('#slowest th')[2].click();"
                                       b"</script></body>"))
            profile = tempfile.mkdtemp(prefix="casework_chromium_", dir=self.workdir)
            argv = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", f"--user-data-dir={profile}", "--dump-dom",
                    Path(clicks).as_uri()]
            if os.geteuid() == 0:
                argv.insert(1, "--no-sandbox")
            proc = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=90, check=False)
            self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
            reader = PageReader(self)
            reader.feed(proc.stdout.decode("utf-8"))
            times = [int(row[4][0]["data-k"]) for row in reader.tables["cases"]]
            self.assertEqual(times, sorted(times, reverse=True))
            self.assertEqual(reader.tables["cases"][0][1][1], "runs_too_long")
            outcomes = [row[2][1] for row in reader.tables["slowest"]]
            self.assertEqual(outcomes[:3], ["crashed", "failed", "timed out"])


# A page's outcome word as the pretty console shows it.
HTML_CONSOLE_WORDS = {"passed": "ok", "failed": "failed", "crashed": "failed",
                      "timed out": "failed", "ignored": "ignored"}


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

    def test_a_case_past_the_time_limit(self):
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
        out, err = proc.communicate(timeout=30)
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
        rest, err = proc.communicate(timeout=30)
        self.assertEqual((err, proc.returncode), (b"", 101))
        reader = self.check_page(head + rest, ENDS_STEPS)
        _, cases = page_cases(reader)
        texts = {n: self.failure_text(reader, n) for n, o in cases.items() if o != "passed"}
        stopped = [n for n, t in texts.items()
                   if "the run was stopped by signal 15 (SIGTERM) while this case ran" in t]
        not_run = [n for n, t in texts.items() if "the case was not run: the run was stopped" in t]
        self.assertTrue(stopped, texts)
        # The cases never started have no bar and no times.
        rows = {row[1][1]: row for row in reader.tables["cases"]}
        for name in not_run:
            self.assertEqual((rows[name][3][1], rows[name][4][1]), ("", ""), name)
        for name in stopped:
            self.assertNotEqual(rows[name][3][1], "", name)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the casework_fixture program")
    parser.add_argument("--many", default="", help="the casework_fixture_many program")
    parser.add_argument("--registry", default="", help="the casework_fixture_registry program")
    parser.add_argument("--labels", default="", help="the casework_fixture_labels program")
    parser.add_argument("--faults", default="", help="the casework_fixture_faults program")
    parser.add_argument("--sanitized", action="store_true",
                        help="the programs are built with a sanitizer")
    parser.add_argument("--suite", default="", help="the github_ingest_tests program")
    parser.add_argument("--crash", default="", help="the casework_fixture_crash program")
    parser.add_argument("--html", default="", help="the casework_fixture_html program")
    parser.add_argument("--ends", default="", help="the casework_fixture_ends program")
    parser.add_argument("--ub-sanitizer", action="store_true",
                        help="the programs are built with the undefined-behaviour sanitizer")
    parser.add_argument("--launcher", default="", help="command that starts the programs")
    parser.add_argument("--npm-readers", default="",
                        help="node_modules/.bin holding junit2json and junit-to-ctrf")
    options, rest = parser.parse_known_args()
    CONFIG.exe = options.exe
    CONFIG.suite = options.suite
    CONFIG.registry = options.registry or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_registry")))
    CONFIG.labels = options.labels or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_labels")))
    CONFIG.crash = options.crash
    CONFIG.html = options.html
    CONFIG.ends = options.ends
    CONFIG.ub_sanitizer = options.ub_sanitizer
    CONFIG.launcher = shlex.split(options.launcher)
    CONFIG.npm_readers = options.npm_readers
    CONFIG.many = options.many or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_many")))
    CONFIG.faults = options.faults or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_faults")))
    CONFIG.sanitized = options.sanitized
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

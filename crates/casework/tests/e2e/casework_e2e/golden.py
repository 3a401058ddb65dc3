"""The golden files (golden/) and their one normaliser, the golden runs that
regenerate_golden.py rewrites them from, and the pieces of expected output and
the report readers that the behaviour modules share."""

from __future__ import annotations

import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field, replace
from decimal import Decimal
from pathlib import Path
from xml.etree import ElementTree

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, HERE, Result, from_text_mode, host_path, platform_bytes,
    program_name, run)


# ---------------------------------------------------------------------------
# The golden files: the runs they hold, their one normaliser (golden_form),
# and what a run must write on this platform (golden_bytes).


GOLDEN_DIR = HERE / "golden"

SCHEMA = HERE / "schemas" / "junit-10.xsd"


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


def check_consoles_unchanged(test: unittest.TestCase, setting: str, suffix: str,
                             check_file) -> None:
    """Runs every golden scenario (but listings and help) with `setting` naming a file in the
    test's work folder, checks that the console and the log are the golden ones, then hands the
    file's path to `check_file`."""
    for scenario in SCENARIOS:
        if "--list" in scenario.args or "--help" in scenario.args:
            continue
        with test.subTest(scenario=scenario.name):
            path = test.path(scenario.name + suffix)
            result, logged = run_scenario(
                replace(scenario, env={**scenario.env, setting: path}), test.workdir)
            out_path, log_path = golden_paths(scenario)
            test.assertEqual(result.stdout, golden_bytes(out_path, scenario.json))
            test.assertEqual((result.stderr, result.status), (b"", scenario.status))
            if scenario.logfile:
                test.assertEqual(logged, golden_bytes(log_path))
            check_file(path)


def run_report_scenario(scenario: Scenario, workdir: str) -> tuple[Result, bytes]:
    """The run and its report file in golden form."""
    report = os.path.join(workdir, scenario.name + ".xml")
    result = run(CONFIG.exe, scenario.args,
                 {**FIXED_CLOCK, **scenario.env, "XML_OUTPUT_FILE": report})
    with open(report, "rb") as f:
        data = f.read()
    return result, golden_form(report_golden_path(scenario).name, data)


def golden_paths(scenario: Scenario) -> tuple[Path, Path]:
    return GOLDEN_DIR / (scenario.name + ".out"), GOLDEN_DIR / (scenario.name + ".log")


def report_golden_path(scenario: Scenario) -> Path:
    return GOLDEN_DIR / (scenario.name + ".xml")


HTML_SOURCE = "crates/casework/tests/e2e/fixture_html.cpp"

HTML_GOLDEN = GOLDEN_DIR / "html_report.html"

HTML_GOLDEN_HOST = "golden-host"


# The golden page's run: one worker, the fixture's clock (each case takes the
# time its body names), every outcome the page colours.
HTML_ARGS = ["-X", "experimental", "--ensure-time", "--test-threads=1"]


HTML_ENV = {**EXPERIMENTAL, **FIXED_CLOCK}


def run_html(args: list[str], env: dict, page: str | None, timeout: float = 60) -> Result:
    extra = dict(env)
    if page is not None:
        extra["CASEWORK_REPORT_HTML"] = page
    return run(CONFIG.html, args, extra, timeout=timeout)


def host_in_page(page: bytes) -> str:
    m = re.search(rb"<dt>Host</dt><dd>([^<]*)</dd>", page)
    return m.group(1).decode() if m else ""


def golden_form(name: str, data: bytes) -> bytes:
    """What a run wrote, in the form that its golden file `name` keeps: the
    values that belong to the machine are written as in every golden file.
    The help's usage line names the program casework_fixture; a report file's
    host is "HOST" (the one value of the file that belongs to the machine); the
    HTML page's host is HTML_GOLDEN_HOST and, in the Windows build, its source
    path has Linux separators. Everything else stays as written."""
    if name == "help.out":
        return data.replace(b"Usage: " + program_name(CONFIG.exe).encode() + b" ",
                            b"Usage: casework_fixture ", 1)
    if name.endswith(".xml"):
        return HOSTNAME_ATTRIBUTE.sub(b' hostname="HOST"', data, count=1)
    if name.endswith(".html"):
        host = host_in_page(data)
        data = data.replace(f"<dt>Host</dt><dd>{host}</dd>".encode(),
                            f"<dt>Host</dt><dd>{HTML_GOLDEN_HOST}</dd>".encode(), 1)
        if CONFIG.windows:
            data = data.replace(HTML_SOURCE.replace("/", "\\").encode(), HTML_SOURCE.encode())
    return data


def golden_bytes(path: Path, json_text: bool = False, program: str | None = None) -> bytes:
    """What a run must write on this platform, from the golden file `path`: the
    help's usage line names `program` (default: the fixture) as it was started."""
    data = path.read_bytes()
    if path.name == "help.out":
        data = data.replace(b"Usage: casework_fixture ",
                            b"Usage: " + program_name(program or CONFIG.exe).encode() + b" ", 1)
    return platform_bytes(data, json_text)


# ---------------------------------------------------------------------------
# Pieces of expected output, and the whole reports of the crash and ends fixtures


BACKTRACE_NOTE = (
    b"note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n")
TRIMMED_NOTE = (b"note: frames outside the case body are left out; run with "
                b"`CASEWORK_BACKTRACE=full` to see every frame\n")
NO_TRACE_NOTE = b"note: no stack trace: the failure was seen from outside the case's thread\n"
TRACE_LINE = re.compile(rb" {0,3}[0-9]+: [^\n]+\n")


def trace_names(test: unittest.TestCase, frames: bytes) -> list[bytes]:
    """The frame names of a stack trace's lines ("   0: name"), which must be
    numbered from 0 on and be all of `frames`."""
    lines = TRACE_LINE.findall(frames)
    test.assertEqual(b"".join(lines), frames)
    test.assertEqual([l.split(b":", 1)[0].strip() for l in lines],
                     [b"%d" % i for i in range(len(lines))])
    return [l.split(b": ", 1)[1].rstrip(b"\n") for l in lines]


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
            ok: bool | None = None, not_run: int = 0) -> bytes:
    word = b"ok" if (failed == 0 and not_run == 0 if ok is None else ok) else b"FAILED"
    return (b"\ntest result: " + word + b". %d passed; %d failed; %d ignored; 0 measured; "
            b"%d filtered out; " % (passed, failed, ignored, filtered) +
            (b"%d not run; " % not_run if not_run else b"") + b"finished in " +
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


def fixture_line(name: str, word: str = "ok") -> bytes:
    return f"test {name} ... {word}\n".encode()


def io_error(description: str) -> bytes:
    return b"error: io error when listing tests: " + description.encode() + b"\n"


@dataclass
class Ended:
    name: str
    word: str          # "ok", "failed", "ignored" or "not run"
    output: bytes      # the captured output
    reason: bytes = b""  # "not run": why the run ended before the case started


NOT_RUN = b"the case was not run: "


def not_run_section(ended: list[Ended]) -> bytes:
    """The not-run section of the pretty and terse reports: each case never
    started, sorted by name, with why; nothing when there is none."""
    not_run = sorted((e for e in ended if e.word == "not run"), key=lambda e: e.name.encode())
    if not not_run:
        return b""
    return b"\nnot run:\n" + b"".join(b"    " + e.name.encode() + b": " + e.reason + b"\n"
                                       for e in not_run)


def failures_section(failed: list[Ended]) -> bytes:
    """The failures section of the pretty and terse reports: each failure's output, then the names."""
    text = b"\nfailures:\n\n" + b"".join(
        b"---- " + e.name.encode() + b" stdout ----\n" + e.output + b"\n"
        for e in failed if e.output)
    return text + b"\nfailures:\n" + b"".join(b"    " + n.encode() + b"\n"
                                               for n in sorted(e.name for e in failed))


def pretty_report(total: int, ended: list[Ended], serial: bool, show_output: bool = False,
                  filtered: int = 0) -> bytes:
    words = {"ok": b"ok", "failed": b"FAILED", "ignored": b"ignored", "not run": b"not run"}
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
        text += failures_section(failed)
    text += not_run_section(ended)
    passed = sum(e.word == "ok" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    not_run = sum(e.word == "not run" for e in ended)
    del serial
    return text + summary(passed, len(failed), ignored, filtered, b"0.00", not_run=not_run)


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
        text += {"ok": b".", "ignored": b"i", "not run": b"n"}[e.word]
        count += 1
        column += 1
        if column == 87:
            text += b" %d/%d\n" % (count, total)
            column = 0
    failed = [e for e in ended if e.word == "failed"]
    text += failures_section(failed)
    text += not_run_section(ended)
    passed = sum(e.word == "ok" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    not_run = sum(e.word == "not run" for e in ended)
    return text + summary(passed, len(failed), ignored, filtered, b"0.00", not_run=not_run)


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
        event = e.word.replace(" ", "_").encode()
        line = b'{ "type": "test", "name": "' + name + b'", "event": "' + event + b'"'
        if e.output and e.word != "ok":
            line += b', "stdout": "' + json_escape(e.output) + b'"'
        if e.word == "not run":
            line += b', "message": "' + json_escape(NOT_RUN + e.reason) + b'"'
        lines.append(line + b" }")
    passed = sum(e.word == "ok" for e in ended)
    failed = sum(e.word == "failed" for e in ended)
    ignored = sum(e.word == "ignored" for e in ended)
    not_run = sum(e.word == "not run" for e in ended)
    lines.append(b'{ "type": "suite", "event": "%s", "passed": %d, "failed": %d, "ignored": %d, '
                 b'"measured": 0, "filtered_out": %d, ' % (
                     b"ok" if failed == 0 and not_run == 0 else b"failed", passed, failed,
                     ignored, filtered) +
                 (b'"not_run": %d, ' % not_run if not_run else b"") + b'"exec_time": 0 }')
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
    skipped = sum(e.word in ("ignored", "not run") for e in ended)
    text = (b'<?xml version="1.0" encoding="UTF-8"?><testsuites>'
            b'<testsuite name="test" package="test" id="0" errors="0" failures="%d" tests="%d" '
            b'skipped="%d" >' % (failed, total, skipped))
    for e in ended:
        head = b'<testcase classname="unit" name="' + e.name.encode() + b'" time="0"'
        if e.word == "ok":
            text += head + b"/>"
        elif e.word == "failed":
            text += head + b'><failure type="assert"/>'
            if e.output:
                text += b"<system-out>" + cdata(e.output) + b"</system-out>"
            text += b"</testcase>"
        elif e.word == "not run":
            text += head + b'><skipped message="' + NOT_RUN + e.reason + b'"/></testcase>'
    return text + b"<system-out/><system-err/></testsuite></testsuites>\n"


# ---------------------------------------------------------------------------
# Reading reports: JSON lines, JUnit documents, report files, the HTML page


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


def console_results(stdout: bytes, twice: list[str] | None = None) -> dict[str, str]:
    """Every case that a pretty report shows as finished, with its outcome word.
    A case shown twice is an error, unless `twice` is given: then the names
    shown twice with the same outcome are added to it."""
    words = {b"ok": "ok", b"FAILED": "failed", b"ignored": "ignored", b"not run": "not run"}
    found = {}
    for name, word in re.findall(rb"^test ([a-z_0-9]+) \.\.\. (ok|FAILED|ignored|not run)$",
                                 stdout, re.M):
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
        skipped = case.find("skipped")
        found[name] = ("failed" if "failure" in kinds else
                       "not run" if skipped is not None and skipped.get("message", "").startswith(
                           NOT_RUN.decode()) else
                       "ignored" if "skipped" in kinds else "ok")
    return found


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

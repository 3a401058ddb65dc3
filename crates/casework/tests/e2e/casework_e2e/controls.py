"""Control characters in names, messages and captured output
(casework_fixture_controls): names that hold one are refused at start-up; the
console reports and the log file show them escaped, as check values are; the
JSON stream, the report file and the HTML page keep the text as their formats
write it."""

from __future__ import annotations

import os
import re
import tempfile
import unittest
from xml.etree import ElementTree

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, from_text_mode, host_path, run)
from casework_e2e.fixtures import case_location
from casework_e2e.golden import (
    BACKTRACE_NOTE, check_json_lines, failure_report, read_page, running, source_location, summary,
    thread_number, xml_read_text)


CONTROLS_SOURCE = "crates/casework/tests/e2e/fixture_controls.cpp"

# kHostile of the fixture as its cases write it, and as a console shows it.
HOSTILE = (b"title \x1b]0;pwned\x07 clear \x1b[2J\x1b[H c1 \xc2\x9b2J nel \xc2\x85 del \x7f "
           b"cr \r nul \0 end")
HOSTILE_SHOWN = (b"title \\u{1b}]0;pwned\\u{7} clear \\u{1b}[2J\\u{1b}[H c1 \\u{9b}2J "
                 b"nel \\u{85} del \\u{7f} cr \\r nul \\0 end")

FAILS = "fails_with_controls"
PASSES = "passes_printing_controls"
SKIPS = "skips_with_controls"
TERMINATES = "terminates_with_controls"  # marked ignored: run on request

SKIP_REASON = HOSTILE + b"\ntest result: ok. 99 passed"
# A reason stands on the case's line: its line break is escaped too.
SKIP_REASON_SHOWN = HOSTILE_SHOWN + b"\\ntest result: ok. 99 passed"

PASSING_OUTPUT = HOSTILE + b"\n\tindented by a tab\nstderr \x1b[2J\n"
# Captured output keeps its line breaks and tabs.
PASSING_OUTPUT_SHOWN = HOSTILE_SHOWN + b"\n\tindented by a tab\nstderr \\u{1b}[2J\n"


def failing_reports(number: bytes, context: bytes, hostile: bytes) -> bytes:
    """The two failure reports of fails_with_controls, with the context's text
    and the message's hostile part as `context` and `hostile`."""
    scope = b"\ncontext: in " + context
    soft = failure_report(FAILS, number, CONTROLS_SOURCE, "casework::soft::eq(std::string(",
                          "casework::soft::eq",
                          b'assertion `left == right` failed\n  left: "esc \\u{1b}"\n'
                          b' right: "esc"' + scope)
    fatal = failure_report(FAILS, number, CONTROLS_SOURCE, "CONTROLS_FAIL", "casework::fail",
                           hostile + b"\nsecond line\tafter a tab" + scope, first=False)
    return soft + fatal


RAW_CONTEXT = b"\x1b[31mred\x1b[0m"
SHOWN_CONTEXT = b"\\u{1b}[31mred\\u{1b}[0m"


def shown_reports(number: bytes) -> bytes:
    return failing_reports(number, SHOWN_CONTEXT, HOSTILE_SHOWN)


def raw_reports(number: bytes) -> bytes:
    return failing_reports(number, RAW_CONTEXT, HOSTILE)


def name_refusal(name: bytes, marker: str) -> bytes:
    """The refusal of a descriptor of the fixture's static table, whose source
    path the fixture writes with "/" on every host."""
    line, _ = source_location(CONTROLS_SOURCE, marker, "named")
    return (b"error: case `" + name + b"` at " + CONTROLS_SOURCE.encode() +
            b":%d has a control character in its name\n" % line)


class ControlCharacterTest(unittest.TestCase):
    """What a terminal would act on never reaches it from a case: names with
    control characters are refused, and messages and output are escaped on the
    console and in the log file, and only there."""

    def run_cases(self, args: list[str], env: dict | None = None):
        return run(CONFIG.controls, args, {**FIXED_CLOCK, **(env or {})})

    def test_names_with_control_characters_are_refused_at_start_up(self):
        expected = (name_refusal(b"title \\u{1b}]0;pwned\\u{7}", "NAME_TITLE") +
                    name_refusal(b"forged\\ntest result: ok. 99 passed", "NAME_FORGED") +
                    name_refusal(b"tab\\there", "NAME_TAB") +
                    name_refusal(b"c1 \\u{9b} and del \\u{7f}", "NAME_C1"))
        # Before anything else: no help, no listing, no run.
        for args in ([], ["--list"], ["--list", "--format=terse"], ["--help"],
                     ["fine_name"]):
            with self.subTest(args=args):
                result = self.run_cases(args, {"FIXTURE_TABLE": "names"})
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (b"", expected, 101))

    def test_pretty_report_escapes_messages_and_output(self):
        result = self.run_cases(["--test-threads=1", "--show-output"])
        number = thread_number(result.stdout, FAILS)
        expected = (running(4) +
                    b"test fails_with_controls ... FAILED\n"
                    b"test passes_printing_controls ... ok\n"
                    b"test skips_with_controls ... ignored, " + SKIP_REASON_SHOWN + b"\n"
                    b"test terminates_with_controls ... ignored\n"
                    b"\nsuccesses:\n\n---- passes_printing_controls stdout ----\n" +
                    PASSING_OUTPUT_SHOWN +
                    b"\n\nsuccesses:\n    passes_printing_controls\n"
                    b"\nfailures:\n\n---- fails_with_controls stdout ----\n" +
                    shown_reports(number) +
                    b"\n\nfailures:\n    fails_with_controls\n" +
                    summary(1, 1, 2, 0, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def test_terse_report_and_log_file_escape_messages_and_output(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "controls.log")
            result = self.run_cases(["-q", "--test-threads=1", "--logfile", log])
            with open(log, "rb") as f:
                logged = from_text_mode(f.read())
        number = thread_number(result.stdout, FAILS)
        expected = (b"warning: `--logfile` is deprecated" + running(4) +
                    b"fails_with_controls --- FAILED\n.ii"
                    b"\nfailures:\n\n---- fails_with_controls stdout ----\n" +
                    shown_reports(number) +
                    b"\n\nfailures:\n    fails_with_controls\n"
                    b"\nskipped:\n    skips_with_controls: " + SKIP_REASON_SHOWN + b"\n" +
                    summary(1, 1, 2, 0, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))
        self.assertEqual(logged, b"failed fails_with_controls\n"
                                 b"ok passes_printing_controls\n"
                                 b"ignored: " + SKIP_REASON_SHOWN + b" skips_with_controls\n"
                                 b"ignored terminates_with_controls\n")

    def test_failure_reports_written_straight_to_the_console_are_escaped(self):
        result = self.run_cases(["--no-capture", "--test-threads=1", FAILS])
        number = thread_number(result.stderr, FAILS)
        expected = (running(1) + b"test fails_with_controls ... FAILED\n"
                    b"\nfailures:\n\nfailures:\n    fails_with_controls\n" +
                    summary(0, 1, 0, 3, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (expected, shown_reports(number), 101))

    def test_a_failure_that_the_harness_words_is_escaped_in_the_same_place(self):
        # what() of the exception that ended the case's thread, up to its NUL.
        cut = HOSTILE.index(b"\0")
        line, col = case_location(CONTROLS_SOURCE, TERMINATES)

        def report(number: bytes, hostile: bytes) -> bytes:
            return (b"\nthread '" + TERMINATES.encode() + b"' (" + number + b") failed at " +
                    host_path(CONTROLS_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                    b"std::terminate was called: " + hostile + b"\n" + BACKTRACE_NOTE)

        result = self.run_cases(["--ignored", "--test-threads=1"])
        number = thread_number(result.stdout, TERMINATES)
        expected = (running(1) + b"test terminates_with_controls ... FAILED\n"
                    b"\nfailures:\n\n---- terminates_with_controls stdout ----\n" +
                    report(number, HOSTILE_SHOWN[:HOSTILE_SHOWN.index(b"\\0")]) +
                    b"\n\nfailures:\n    terminates_with_controls\n" +
                    summary(0, 1, 0, 3, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))
        result = self.run_cases(["-X", "experimental", "--format=json", "--ignored",
                                 "--test-threads=1"], EXPERIMENTAL)
        number = thread_number(result.stdout, TERMINATES)
        events = [e for e in check_json_lines(self, result.stdout) if "stdout" in e]
        self.assertEqual([e["stdout"] for e in events],
                         [report(number, HOSTILE[:cut]).decode()])

    def test_a_setting_that_stops_the_run_is_shown_escaped(self):
        result = self.run_cases([], {"CASEWORK_THREADS": "\x1b]0;pwned\x07"})
        self.assertEqual((result.stdout, result.status), (b"", 101))
        lines = result.stderr.split(b"\n")
        self.assertRegex(lines[1] if len(lines) > 1 else b"",
                         rb"^thread 'main' \([0-9]+\) failed at .+:[0-9]+:[0-9]+:$")
        self.assertEqual([lines[0]] + lines[2:],
                         [b"", b"CASEWORK_THREADS is `\\u{1b}]0;pwned\\u{7}`, should be a "
                               b"positive integer.", BACKTRACE_NOTE[:-1], b""])

    def test_json_keeps_the_text_in_its_own_escapes(self):
        result = self.run_cases(["-X", "experimental", "--format=json", "--test-threads=1",
                                 "--show-output"], EXPERIMENTAL)
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertIn(b"\\u001b]0;pwned\\u0007", result.stdout)
        number = thread_number(result.stdout, FAILS)
        events = {e.get("name"): e for e in check_json_lines(self, result.stdout)
                  if e.get("type") == "test" and "event" in e and e["event"] != "started"}
        self.assertEqual(events[FAILS].get("stdout"), raw_reports(number).decode())
        self.assertEqual(events[PASSES].get("stdout"), PASSING_OUTPUT.decode())
        self.assertEqual(events[SKIPS].get("message"), SKIP_REASON.decode())

    def test_report_file_and_html_page_keep_the_text_in_their_own_forms(self):
        with tempfile.TemporaryDirectory() as workdir:
            report = os.path.join(workdir, "report.xml")
            page = os.path.join(workdir, "page.html")
            result = self.run_cases(["--test-threads=1"],
                                    {"XML_OUTPUT_FILE": report, "CASEWORK_REPORT_HTML": page})
            with open(report, "rb") as f:
                document = f.read()
            with open(page, "rb") as f:
                html_page = f.read()
        self.assertEqual((result.stderr, result.status), (b"", 101))
        number = thread_number(result.stdout, FAILS)
        reports = raw_reports(number).decode()
        cases = {c.get("name"): c for c in ElementTree.fromstring(document).iter("testcase")}
        self.assertEqual(cases[FAILS].findtext("system-out"), xml_read_text(reports))
        self.assertEqual(cases[PASSES].findtext("system-out"),
                         xml_read_text(PASSING_OUTPUT.decode()))
        self.assertEqual(cases[SKIPS].find("skipped").get("message"),
                         xml_read_text(SKIP_REASON.decode()))
        # The page holds no control character but line breaks, tabs and carriage
        # returns (as references), nor DEL or C1.
        pre = read_page(self, html_page).details[0]["pre"]
        page_form = re.sub("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]", "\ufffd", reports)
        self.assertEqual(pre[-1], page_form)
        for form in (document, html_page):
            self.assertNotIn(b"\\u{1b}]", form)

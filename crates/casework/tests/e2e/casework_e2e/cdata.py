"""Captured output that holds markup and every line break, in the JUnit report
(casework_fixture_faults)."""

from __future__ import annotations

import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.fixtures import FAULTS_SOURCE
from casework_e2e.golden import check_json_lines, check_junit, failure_report, thread_number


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

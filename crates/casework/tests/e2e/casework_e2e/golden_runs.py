"""The fixture's reports in deterministic runs (one worker, a clock that stands
still), compared with the golden files byte for byte."""

from __future__ import annotations

import tempfile
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.golden import (
    REPORT_SCENARIOS, SCENARIOS, check_json_lines, check_junit, golden_bytes, golden_paths,
    report_golden_path, run_report_scenario, run_scenario)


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

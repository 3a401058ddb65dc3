"""A run that ends early after cases that wrote much (more than the child's
records hold at a time): every report still holds all that they wrote
(casework_fixture_ends)."""

from __future__ import annotations

import os
import tempfile
import unittest
from xml.etree import ElementTree

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, limit, read_until, run, skip_unless_supervised, start,
    without_wine_exit_line)
from casework_e2e.fixtures import (
    ENDS_LOUD, ENDS_LOUD_END, ENDS_SOURCE, crash_numbers, ends_report, ends_table_size)
from casework_e2e.golden import (
    Ended, check_junit, check_schema, failure_report, json_report, junit_report, pretty_report,
    report_file_results)

WITH_NEXT = sorted(ENDS_LOUD) + [ENDS_LOUD_END, "z_passes"]


def loud_text(name: str) -> bytes:
    lines = ENDS_LOUD[name]
    return b"".join(b"%s writes line %06d of %06d\n" % (name.encode(), line, lines)
                    for line in range(lines))


def loud_outcomes(names: list[str], end_message: bytes) -> list[Ended]:
    """What each case of `names` (the loud ones, the one that ends the process
    with `end_message`, and z_passes) reports, run one at a time in that order."""
    numbers = crash_numbers(names)
    ended = []
    first_failure = True
    for name in names:
        if name == ENDS_LOUD_END:
            ended.append(Ended(name, "failed", ends_report(name, numbers[name], end_message,
                                                           False)))
        elif name == "z_passes":
            ended.append(Ended(name, "ok", b""))
        elif ENDS_LOUD[name] and int(name[-1]) % 2:
            report = failure_report(name, b"%d" % numbers[name], ENDS_SOURCE, "LOUD_CHECK",
                                    "casework::eq", b"assertion `left == right` failed\n"
                                    b"  left: true\n right: false", first_failure)
            first_failure = False
            ended.append(Ended(name, "failed", loud_text(name) + report))
        else:
            ended.append(Ended(name, "ok", loud_text(name)))
    return ended


class LoudEndTest(unittest.TestCase):
    """Cases that write megabytes, then one that ends the process: the parent
    writes the rest of every report with all of their output."""

    def setUp(self):
        skip_unless_supervised(self)

    def check_report_file(self, path: str, ended: list[Ended]) -> None:
        check_schema(self, path)
        self.assertEqual(report_file_results(path), {e.name: e.word for e in ended})
        outputs = {case.get("name"): "".join(case.find("system-out").itertext())
                   for case in ElementTree.parse(path).getroot().iter("testcase")
                   if case.find("system-out") is not None}
        for e in ended:
            if e.name in ENDS_LOUD:
                self.assertIn(loud_text(e.name).decode(), outputs.get(e.name, ""), e.name)

    def test_every_report_holds_all_the_output_after_an_exit_or_a_kill(self):
        ends = {"exit": b"the case ended the process with exit status 0"}
        if not CONFIG.windows:
            ends["kill"] = b"the process was killed by signal 9 (SIGKILL) while this case ran"
        filtered = ends_table_size() - len(WITH_NEXT)
        for how, message in ends.items():
            ended = loud_outcomes(WITH_NEXT, message)
            events = []
            for e in ended:
                events += [("started", e), ("ended", e)]
            expected = {
                "pretty": (["--show-output"], pretty_report(len(WITH_NEXT), ended, True,
                                                            show_output=True, filtered=filtered)),
                "json": ([], json_report(len(WITH_NEXT), events, filtered)),
                "junit": ([], junit_report(len(WITH_NEXT), ended)),
            }
            for form, (extra, stdout) in expected.items():
                with self.subTest(end=how, format=form), tempfile.TemporaryDirectory() as work:
                    report = os.path.join(work, "report.xml")
                    result = run(CONFIG.ends, ["-X", "experimental", "--format=" + form,
                                               "--test-threads=1", "--include-ignored",
                                               "--exact"] + extra + WITH_NEXT,
                                 {**EXPERIMENTAL, **FIXED_CLOCK, "FIXTURE_LOUD_END": how,
                                  "XML_OUTPUT_FILE": report}, timeout=60)
                    self.assertEqual((result.stdout, without_wine_exit_line(result.stderr),
                                      result.status), (stdout, b"", 101))
                    self.check_report_file(report, ended)
                    if form == "junit":
                        check_junit(self, result.stdout)

    def test_every_report_holds_all_the_output_after_a_stop(self):
        if CONFIG.windows:
            self.skipTest("POSIX signals")
        names = WITH_NEXT[:-1]
        message = b"the run was stopped by signal 15 (SIGTERM) while this case ran"
        ended = loud_outcomes(names, message)
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.xml")
            proc = start(CONFIG.ends, ["--test-threads=1", "--include-ignored", "--exact",
                                       "--show-output"] + names,
                         {**FIXED_CLOCK, "FIXTURE_LOUD_END": "wait", "XML_OUTPUT_FILE": report})
            head = read_until(proc, b"test " + ENDS_LOUD_END.encode() + b" ... ")
            proc.terminate()
            rest, err = proc.communicate(timeout=limit(60))
            self.assertEqual((head + rest, err, proc.returncode),
                             (pretty_report(len(names), ended, True, show_output=True,
                                            filtered=ends_table_size() - len(names)), b"", 101))
            self.check_report_file(report, ended)

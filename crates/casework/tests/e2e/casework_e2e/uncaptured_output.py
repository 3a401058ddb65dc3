"""Output that no capture sees: C stdio, the standard output descriptor and the
programs a case starts (casework_fixture_ends)."""

from __future__ import annotations

import os
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, run
from casework_e2e.fixtures import ENDS_LEFT_PROCESS, ENDS_PAST_STREAMS, ends_table_size
from casework_e2e.golden import (
    Ended, check_json_lines, check_junit, json_report, junit_report, pretty_report, running,
    summary)


def past_the_streams() -> bytes:
    """What writes_past_the_streams writes past std::cout, in order, up to its
    last printf (which stays in the C library's buffer). The echo of the
    Windows command interpreter ends its line with a carriage return."""
    child = b"child-process\r\n" if CONFIG.windows else b"child-process\n"
    return b"<printf>\n<fprintf to stdout>\n<write to descriptor 1>\n" + child


def document(form: str, names: list[str]) -> bytes:
    """The JSON or JUnit report of a serial run in which the cases `names` pass."""
    ended = [Ended(n, "ok", b"") for n in names]
    if form == "junit":
        return junit_report(len(names), ended)
    events = []
    for e in ended:
        events += [("started", e), ("ended", e)]
    return json_report(len(names), events, ends_table_size() - len(names))


COUT = b"<std::cout>\n"  # through std::cout: captured, unless capture is off
LEFT_IN_BUFFER = b"<printf left in the buffer>"


class UncapturedOutputTest(unittest.TestCase):
    """With the JSON and JUnit formats standard output carries the document
    alone: what a case writes past the captured streams, and with capture off
    what it writes through std::cout, goes to standard error, and every
    document stays valid. The pretty and terse formats leave it on standard
    output where the case wrote it. With and without the parent."""

    names = [ENDS_PAST_STREAMS, "z_passes"]

    def setUp(self):
        if not CONFIG.ends:
            self.skipTest("no --ends given")

    def expected(self, form: str, capture: bool) -> tuple[bytes, bytes]:
        """(standard output, standard error) of a serial run of both cases."""
        names = self.names
        filtered = ends_table_size() - len(names)
        ended = [Ended(n, "ok", b"") for n in names]
        written = past_the_streams() + (b"" if capture else COUT) + LEFT_IN_BUFFER
        if form in ("json", "junit"):
            return document(form, names), written
        if form == "terse":
            # Each case's mark is written once the next piece of the report is.
            return running(2) + written + b".." + summary(2, 0, 0, filtered, b"0.00"), b""
        report = pretty_report(len(names), ended, True, filtered=filtered)
        first = b"test " + names[0].encode() + b" ... "
        return report.replace(first, first + written, 1), b""

    def test_every_format_with_and_without_capture(self):
        for supervise in ("0", "1"):
            for form in ("json", "junit", "pretty", "terse"):
                for capture in (True, False):
                    with self.subTest(supervise=supervise, format=form, capture=capture):
                        result = run(CONFIG.ends,
                                     ["-X", "experimental", "--format=" + form,
                                      "--include-ignored", "--test-threads=1", "--exact"] +
                                     ([] if capture else ["--no-capture"]) + self.names,
                                     {**EXPERIMENTAL, **FIXED_CLOCK,
                                      "CASEWORK_SUPERVISE": supervise}, raw=True)
                        stdout, stderr = self.expected(form, capture)
                        self.assertEqual((result.stdout, result.stderr, result.status),
                                         (stdout, stderr, 0))
                        if form == "json":
                            check_json_lines(self, result.stdout)
                        if form == "junit":
                            check_junit(self, result.stdout)

    def test_what_the_process_writes_after_the_run_goes_to_standard_error(self):
        """An exit handler's printf, in the process that ran the cases or in
        the parent that ended the run after its child was killed."""
        runs = [("0", "z_passes"), ("1", "z_passes")]
        if not CONFIG.windows:
            runs.append(("1", "is_killed"))
        for supervise, name in runs:
            for form in ("json", "junit"):
                with self.subTest(supervise=supervise, case=name, format=form):
                    args = ["-X", "experimental", "--format=" + form, "--exact", name]
                    env = {**EXPERIMENTAL, **FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise}
                    plain = run(CONFIG.ends, args, env, raw=True)
                    result = run(CONFIG.ends, args, {**env, "FIXTURE_AT_EXIT": "1"}, raw=True)
                    self.assertEqual((plain.stderr, plain.status), (b"", result.status))
                    self.assertEqual((result.stdout, result.stderr), (plain.stdout, b"<at exit>\n"))

    def test_a_process_that_a_case_leaves_running_holds_no_standard_output(self):
        """The report's own descriptor is not inherited: standard output ends
        with the run, while a process that a case started runs on."""
        if CONFIG.windows:
            self.skipTest("the case starts its process through a POSIX shell")
        for supervise in ("0", "1"):
            for form in ("json", "junit"):
                with (self.subTest(supervise=supervise, format=form),
                      tempfile.TemporaryDirectory() as work):
                    pid_file = Path(work) / "pid"
                    env = {**EXPERIMENTAL, **FIXED_CLOCK, "CASEWORK_SUPERVISE": supervise,
                           "FIXTURE_PID_FILE": str(pid_file)}
                    try:
                        result = run(CONFIG.ends,
                                     ["-X", "experimental", "--format=" + form,
                                      "--include-ignored", "--exact", ENDS_LEFT_PROCESS],
                                     env, timeout=10)
                    except subprocess.TimeoutExpired:
                        self.fail("standard output stayed open after the run ended")
                    finally:
                        if pid_file.exists():
                            try:
                                os.kill(int(pid_file.read_text()), signal.SIGKILL)
                            except (ProcessLookupError, ValueError):
                                pass
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (document(form, [ENDS_LEFT_PROCESS]), b"", 0))
                    self.assertTrue(pid_file.read_text().strip().isdigit())

    def test_the_log_file_warning_goes_to_standard_error_beside_a_document(self):
        """The harness's own warning is not part of the document either; the
        console formats keep it where it stood."""
        for form in ("json", "junit", "pretty"):
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                args = ["-X", "experimental", "--format=" + form, "--test-threads=1",
                        "--exact", "z_passes"]
                env = {**EXPERIMENTAL, **FIXED_CLOCK}
                plain = run(CONFIG.ends, args, env, raw=True)
                logged = run(CONFIG.ends, args + ["--logfile", str(Path(work) / "run.log")], env,
                             raw=True)
                warning = b"warning: `--logfile` is deprecated"
                if form == "pretty":
                    self.assertEqual((logged.stdout, logged.stderr, logged.status),
                                     (warning + plain.stdout, b"", 0))
                else:
                    self.assertEqual((logged.stdout, logged.stderr, logged.status),
                                     (plain.stdout, warning, 0))

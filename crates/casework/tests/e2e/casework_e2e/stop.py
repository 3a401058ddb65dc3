"""Runs stopped from outside: signals on POSIX, Ctrl+C in a console on Windows."""

from __future__ import annotations

import concurrent.futures
import os
import random
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, child_pids, clean_environment, command, from_text_mode,
    limit, read_until, skip_unless_supervised, start)
from casework_e2e.fixtures import ENDS_STEPS, ends_outcome, ends_report, ends_table_size
from casework_e2e.loud_end import loud_outcomes
from casework_e2e.golden import (
    NOT_RUN, SCHEMA, Ended, check_json_lines, check_junit, check_schema, console_results,
    json_report, junit_report, page_cases, pretty_report, read_page, read_with_junitparser,
    report_file_results, terse_report, thread_number)


STOP_SIGNALS = {"SIGTERM": 15, "SIGINT": 2, "SIGHUP": 1}

# A run stopped while its third case runs: one case passed, one failed, one
# is stopped, and the last two never start.
STOPPED_CASES = ["a_passes", "fails_a_check", "never_returns", "step_00", "step_01"]
STOPPED_ARGS = ["--include-ignored", "--test-threads=1", "--exact"] + STOPPED_CASES
# Each format the console report takes: its arguments, and the log file along.
STOPPED_FORMATS = {
    "pretty": ([], True),
    "terse": (["-q"], False),
    "json": (["-X", "experimental", "--format=json"], False),
    "junit": (["-X", "experimental", "--format=junit"], False),
}


def stopped_run_ended(stdout: bytes, signal_text: bytes) -> list[Ended]:
    """How each case of a run of STOPPED_CASES stopped by `signal_text`
    ("15 (SIGTERM)") while never_returns ran ends, with the thread numbers
    that the report `stdout` gives."""
    stopped = b"the run was stopped by signal " + signal_text + b" while this case ran"
    reason = b"the run was stopped by signal " + signal_text + b" before it started"
    return [Ended("a_passes", "ok", b"a passing neighbour\n"),
            ends_outcome("fails_a_check", int(thread_number(stdout, "fails_a_check")), True),
            Ended("never_returns", "failed", ends_report(
                "never_returns", int(thread_number(stdout, "never_returns")), stopped, False)),
            Ended("step_00", "not run", b"", reason),
            Ended("step_01", "not run", b"", reason)]


def stopped_console(form: str, stdout: bytes, signal_text: bytes) -> bytes:
    """The whole console report of a stopped run of STOPPED_CASES in `form`."""
    ended = stopped_run_ended(stdout, signal_text)
    filtered = ends_table_size() - len(STOPPED_CASES)
    if form == "pretty":
        return b"warning: `--logfile` is deprecated" + pretty_report(
            len(ended), ended, True, filtered=filtered)
    if form == "terse":
        return terse_report(len(ended), ended, filtered=filtered)
    if form == "json":
        return json_report(len(ended), [(kind, e) for e in ended for kind in ("started", "ended")],
                           filtered=filtered)
    return junit_report(len(ended), ended)


def check_stopped_files(test: unittest.TestCase, work: str, signal_text: bytes,
                        logged: bool) -> None:
    """The report file, the HTML page and the log file of a stopped run of
    STOPPED_CASES: the cases never started are not run, not failed."""
    reason = b"the run was stopped by signal " + signal_text + b" before it started"
    message = (NOT_RUN + reason).decode()
    report = os.path.join(work, "report.xml")
    check_schema(test, report)
    [suite] = read_with_junitparser(test, report)["suites"]
    test.assertEqual((suite["tests"], suite["failures"], suite["errors"], suite["skipped"]),
                     (5, 2, 0, 2))
    kinds = {c["name"]: [(r["kind"], r["message"]) for r in c["results"]] for c in suite["cases"]}
    test.assertEqual({n: [k for k, _ in r] for n, r in kinds.items()},
                     {"a_passes": [], "fails_a_check": ["Failure"], "never_returns": ["Failure"],
                      "step_00": ["Skipped"], "step_01": ["Skipped"]})
    test.assertEqual((kinds["step_00"], kinds["step_01"]),
                     ([("Skipped", message)], [("Skipped", message)]))
    with open(os.path.join(work, "page.html"), "rb") as f:
        reader = read_page(test, f.read())
    _, cases = page_cases(reader)
    test.assertEqual(cases, {"a_passes": "passed", "fails_a_check": "failed",
                             "never_returns": "failed", "step_00": "not run",
                             "step_01": "not run"})
    text = "".join(reader.text)
    test.assertIn("test result: FAILED. 1 passed; 2 failed; 0 ignored; 0 measured; "
                  f"{ends_table_size() - 5} filtered out; 2 not run; finished in 0.00s", text)
    test.assertIn(f"Not run (2)step_00: {message}step_01: {message}", text.replace("\n", ""))
    if logged:
        with open(os.path.join(work, "log"), "rb") as f:
            log = from_text_mode(f.read())
        not_run = b"not run: " + reason
        test.assertEqual(log, b"ok a_passes\nfailed fails_a_check\nfailed never_returns\n" +
                         not_run + b" step_00\n" + not_run + b" step_01\n")


def stopped_env(work: str) -> dict:
    return {**FIXED_CLOCK, **EXPERIMENTAL, "FIXTURE_READY_FILE": os.path.join(work, "ready"),
            "XML_OUTPUT_FILE": os.path.join(work, "report.xml"),
            "CASEWORK_REPORT_HTML": os.path.join(work, "page.html")}


def stopped_args(form: str, work: str) -> list[str]:
    extra, logged = STOPPED_FORMATS[form]
    return extra + (["--logfile", os.path.join(work, "log")] if logged else []) + STOPPED_ARGS


def check_stopped_console(test: unittest.TestCase, form: str, stdout: bytes,
                          signal_text: bytes) -> None:
    if form == "json":
        check_json_lines(test, stdout)
    elif form == "junit":
        check_junit(test, stdout)
    test.assertEqual(stdout, stopped_console(form, stdout, signal_text))


def wait_for_file(test: unittest.TestCase, path: str, proc=None) -> None:
    until = time.monotonic() + 60
    while not os.path.exists(path):
        test.assertLess(time.monotonic(), until, f"{path} never came")
        if proc is not None:
            test.assertIsNone(proc.poll(), "the program ended before it was stopped")
        time.sleep(0.02)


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
                rest, err = proc.communicate(timeout=limit(30))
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
        rest, err = proc.communicate(timeout=limit(30))
        stdout = head + rest
        self.assertEqual((err, proc.returncode), (b"", 101))
        shown = console_results(stdout)
        self.assertEqual(sorted(shown), ENDS_STEPS)
        self.assertEqual([shown[n] for n in ENDS_STEPS[:3]], ["ok", "failed", "ok"])
        self.assertIn(b"the run was stopped by signal 15 (SIGTERM) while this case ran\n",
                      stdout)
        not_run = [n for n in ENDS_STEPS if shown[n] == "not run"]
        self.assertTrue(not_run, stdout)
        why = b": the run was stopped by signal 15 (SIGTERM) before it started\n"
        self.assertIn(b"\nnot run:\n" + b"".join(b"    " + n.encode() + why for n in not_run) +
                      b"\ntest result: FAILED. ", stdout)
        self.assertIn(b" filtered out; %d not run; finished in " % len(not_run), stdout)
        self.assertEqual(len(not_run) + sum(w == "ok" for w in shown.values()) +
                         stdout.count(b"assertion `left == right` failed") + 1, len(ENDS_STEPS))

    def test_cases_not_started_are_not_run_in_every_format(self):
        # Stopped while the third case runs: the two cases never started are
        # "not run" (not failed) in the console's own section and summary, in
        # every format, the report file, the HTML page and the log file; the
        # status is 101 all the same.
        for form in STOPPED_FORMATS:
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                proc = start(CONFIG.ends, stopped_args(form, work), stopped_env(work))
                wait_for_file(self, os.path.join(work, "ready"), proc)
                proc.send_signal(signal.SIGTERM)
                stdout, err = proc.communicate(timeout=limit(30))
                self.assertEqual((err, proc.returncode), (b"", 101))
                check_stopped_console(self, form, stdout, b"15 (SIGTERM)")
                check_stopped_files(self, work, b"15 (SIGTERM)", STOPPED_FORMATS[form][1])

    def test_a_stop_while_the_report_ends_lets_the_child_finish_writing_it(self):
        # The child writes the failures section of a case that wrote much to a
        # reader that has stopped reading. The parent passes on the signal it
        # got, which waits until that report is written (the kill signal would
        # cut it short); the run then fails with a line that says so.
        names = ["loud_1", "z_passes"]
        ended = loud_outcomes(names, b"")
        for name, number in STOP_SIGNALS.items():
            with self.subTest(signal=name):
                proc = start(CONFIG.ends, ["--test-threads=1", "--include-ignored", "--exact"] +
                             names, FIXED_CLOCK)
                head = read_until(proc, b"\nfailures:\n")
                time.sleep(0.3)  # the child waits to write the rest
                proc.send_signal(number)
                # Three of these stay well within the group's time limit.
                rest, err = proc.communicate(timeout=10)
                said = b"error: the run was stopped by signal %d (%s) as it ended\n" % (
                    number, name.encode())
                self.assertEqual((err, proc.returncode), (said, 101))
                # The report alone (not in a tuple, whose diff would take minutes).
                self.assertEqual(head + rest, pretty_report(
                    len(names), ended, True, filtered=ends_table_size() - len(names)))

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
                rest, err = proc.communicate(timeout=limit(60))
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

    def in_console(self, args: list[str], env: dict, ready: bytes | str, work: str,
                   delay: float = 0.2) -> tuple[bytes, int]:
        """Runs the ends fixture in a console of its own, its standard output
        to a file; presses Ctrl+C `delay` seconds after `ready` is in it (or,
        a str, after the file of that path exists); returns what it wrote and
        its exit status."""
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
            while not (os.path.exists(ready) if isinstance(ready, str) else
                       os.path.exists(out) and ready in Path(out).read_bytes()):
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
            not_run = [n for n in ENDS_STEPS if shown[n] == "not run"]
            self.assertTrue(not_run, stdout)
            why = b": the run was stopped by signal 2 (SIGINT) before it started\n"
            self.assertIn(b"\nnot run:\n" + b"".join(b"    " + n.encode() + why for n in not_run),
                          stdout)
            check_schema(self, report)
            self.assertEqual(report_file_results(report), shown)

    def test_ctrl_c_leaves_the_cases_not_started_not_run_in_every_format(self):
        for form in STOPPED_FORMATS:
            with self.subTest(format=form), tempfile.TemporaryDirectory() as work:
                stdout, status = self.in_console(stopped_args(form, work), stopped_env(work),
                                                 os.path.join(work, "ready"), work)
                self.assertEqual(status, 101)
                check_stopped_console(self, form, stdout, b"2 (SIGINT)")
                check_stopped_files(self, work, b"2 (SIGINT)", STOPPED_FORMATS[form][1])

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

    def test_ctrl_c_as_the_run_ends(self):
        # The report and its file are written and the run tears its shared
        # fixture down (for two minutes) when Ctrl+C comes: the run ends at
        # once, with the console report written once, the report file whole
        # and status 101.
        with tempfile.TemporaryDirectory() as work:
            report = os.path.join(work, "report.xml")
            stdout, status = self.in_console(
                ["--ignored", "--exact", "tears_down_slowly"],
                {**FIXED_CLOCK, "XML_OUTPUT_FILE": report, "FIXTURE_TEARDOWN_MS": "120000"},
                b"test result: ", work, 1.0)
            self.assertEqual((stdout, status), (pretty_report(
                1, [Ended("tears_down_slowly", "ok", b"")], True,
                filtered=ends_table_size() - 1), 101))
            check_schema(self, report)
            self.assertEqual(report_file_results(report), {"tears_down_slowly": "ok"})

"""How the report files (XML_OUTPUT_FILE, CASEWORK_REPORT_HTML) and the marker
files end: a run replaces an earlier file at its start with a placeholder that
says the run did not finish, and the whole report by rename at its end, so a
killed run never leaves an earlier or a half-written file; a path that is not
a regular file is an output error, never a hang."""

from __future__ import annotations

import concurrent.futures
import errno
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from pathlib import Path
from xml.etree import ElementTree

from casework_e2e.support import (
    CONFIG, FIXED_CLOCK, child_pids, limit, read_until, run, skip_unless_supervised, start)
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE, ends_table_size
from casework_e2e.golden import (
    Ended, PageReader, check_schema, fixture_line, io_error, pretty_report,
    read_with_junitparser, running, summary)

REPORT_FILES = {"XML_OUTPUT_FILE": ".xml", "CASEWORK_REPORT_HTML": ".html"}

UNFINISHED = "the run did not finish"


def suite_name_of(exe: str) -> str:
    name = Path(exe).name
    return name[:-4] if name.lower().endswith(".exe") else name


def read_bytes(path: str) -> bytes:
    with open(path, "rb") as f:
        return f.read()


def file_kind(data: bytes, setting: str) -> str:
    """What a report file holds: "placeholder", "report" (a run's whole
    report) or "other" (neither: an earlier file, a part of one, ...)."""
    if setting == "XML_OUTPUT_FILE":
        if not data.endswith(b"</testsuites>\n"):
            return "other"
        if b'<error message="the run did not finish" type="unfinished">' in data:
            return "placeholder"
        return "report"
    if not data.endswith(b"</html>\n"):
        return "other"
    if b'<p class="summary bad">the run did not finish</p>' in data:
        return "placeholder"
    return "report" if b'<p class="summary ' in data and b"test result: " in data else "other"


class ReportFileEndTest(unittest.TestCase):
    """The report files from the start of a run to its end, whatever ends it."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="casework_report_ends_")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def check_placeholder(self, setting: str, path: str, cases: int) -> None:
        """The file at `path` is the placeholder of a run of `cases` cases of
        the fixture: a whole document of its format that says the run did not
        finish, and that a reader reads as a run with an error."""
        data = read_bytes(path)
        self.assertEqual(file_kind(data, setting), "placeholder", data[:300])
        name = suite_name_of(CONFIG.exe)
        plural = "case" if cases == 1 else "cases"
        if setting == "XML_OUTPUT_FILE":
            check_schema(self, path)
            # Whole, byte for byte, but for the time and the host; the note
            # gives the time the suite's timestamp gives.
            expected = (
                '<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<testsuites name="{name}" tests="1" failures="0" errors="1" time="0.000000">\n'
                f'  <testsuite name="{name}" tests="1" failures="0" errors="1" skipped="0" '
                'time="0.000000" timestamp="@TIME" hostname="@HOST">\n'
                f'    <testcase name="the run" classname="{name}" time="0.000000">\n'
                '      <error message="the run did not finish" type="unfinished">'
                f"The run of {cases} {plural} started at @SAME and did not finish: its process "
                "was stopped or killed before it wrote the report of its cases.</error>\n"
                "    </testcase>\n  </testsuite>\n</testsuites>\n")
            pattern = re.escape(expected).replace(
                "@TIME", "([0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z)").replace(
                    "@HOST", '[^"]*').replace("@SAME", r"\1")
            self.assertRegex(data.decode(), "^" + pattern + "$")
            [suite] = read_with_junitparser(self, path)["suites"]
            self.assertEqual((suite["tests"], suite["failures"], suite["errors"]), (1, 0, 1))
            [case] = suite["cases"]
            self.assertEqual([(r["kind"], r["message"], r["type"]) for r in case["results"]],
                             [("Error", UNFINISHED, "unfinished")])
        else:
            reader = PageReader(self)
            reader.feed(data.decode("utf-8"))
            reader.close()
            self.assertEqual(reader.open, [], "every element is closed")
            self.assertEqual(reader.outside, [], "the page needs nothing from outside")
            text = data.decode()
            self.assertIn(f"<title>{name}: test report</title>", text)
            self.assertIn(f"<h1>{name}</h1>\n"
                          '<p class="summary bad">the run did not finish</p>\n'
                          f'<p class="stopped">The run of {cases} {plural} started at ', text)
            self.assertIn(" and did not finish: its process was stopped or killed before it "
                          "wrote the report of its cases.</p>\n", text)

    def earlier_report(self, setting: str, path: str) -> bytes:
        """Leaves at `path` the whole report of an earlier run that passed."""
        result = run(CONFIG.exe, ["--exact", "digits_2"], {setting: path})
        self.assertEqual((result.stderr, result.status), (b"", 0))
        data = read_bytes(path)
        self.assertEqual(file_kind(data, setting), "report")
        return data

    def test_a_killed_run_leaves_the_placeholder_never_an_earlier_report(self):
        # The parent killed while a case runs (as a CI timeout does), with and
        # without the supervising parent: the file is the placeholder the run
        # wrote before its first case, not the earlier run's "0 failures".
        for setting, suffix in REPORT_FILES.items():
            for supervise in ("1", "0"):
                with self.subTest(setting=setting, supervise=supervise):
                    path = self.path("report_" + supervise + suffix)
                    earlier = self.earlier_report(setting, path)
                    proc = start(CONFIG.exe, ["--test-threads=1", "--exact", "pauses_when_asked"],
                                 {setting: path, "FIXTURE_PAUSE_MS": "60000",
                                  "CASEWORK_SUPERVISE": supervise},
                                 stderr=subprocess.DEVNULL)
                    try:
                        read_until(proc, b"test pauses_when_asked ... ")
                        # In place before the case ran, and the only file beside it.
                        self.check_placeholder(setting, path, 1)
                        children = child_pids(proc.pid)
                    finally:
                        proc.kill()
                        proc.wait(timeout=limit(60))
                        proc.stdout.close()
                    self.assertNotEqual(read_bytes(path), earlier)
                    self.check_placeholder(setting, path, 1)
                    until = time.monotonic() + 30
                    while any(Path(f"/proc/{pid}").exists() for pid in children):
                        self.assertLess(time.monotonic(), until, "the child outlived its parent")
                        time.sleep(0.05)
                    self.check_placeholder(setting, path, 1)
                    self.assertEqual(sorted(os.listdir(self.workdir)),
                                     sorted(n for n in os.listdir(self.workdir)
                                            if n.startswith("report_")))

    def test_a_run_killed_at_any_moment_leaves_a_whole_file(self):
        # Killed anywhere from its start to its end, the largest run leaves in
        # each file the placeholder or its whole report, never an earlier file
        # or a part of one. (A kill as it writes one may leave its temporary
        # file beside it: only a failed write removes that.)
        runs = 12 if CONFIG.launcher else 40
        args = ["--test-threads=4"]
        probe = os.path.join(self.workdir, "probe")
        os.mkdir(probe)
        begin = time.monotonic()
        whole = run(CONFIG.many, args, {"XML_OUTPUT_FILE": os.path.join(probe, "r.xml"),
                                        "CASEWORK_REPORT_HTML": os.path.join(probe, "r.html")})
        length = time.monotonic() - begin
        self.assertEqual(whole.status, 101, whole.stderr)
        all_cases = sum(1 for _ in ElementTree.parse(os.path.join(probe, "r.xml")).iter("testcase"))
        rng = random.Random(23)
        delays = [rng.uniform(0, length * 1.3) for _ in range(runs)]

        def one(index: int) -> list[str]:
            work = os.path.join(self.workdir, f"run{index}")
            os.mkdir(work)
            paths = {s: os.path.join(work, "report" + x) for s, x in REPORT_FILES.items()}
            for path in paths.values():
                with open(path, "wb") as f:
                    f.write(b"an earlier run's report\n")
            # With and without the supervising parent; killed once it has
            # started (it shows the "running" line).
            with open(os.path.join(work, "stdout"), "wb") as out:
                proc = start(CONFIG.many, args, {**paths, "CASEWORK_SUPERVISE": str(index % 2)},
                             stdout=out, stderr=subprocess.DEVNULL)
            until = time.monotonic() + 60
            while b"running " not in read_bytes(os.path.join(work, "stdout")):
                if time.monotonic() > until or proc.poll() is not None:
                    break
                time.sleep(0.001)
            time.sleep(delays[index])
            proc.kill()
            proc.wait(timeout=limit(60))
            # Its child ends with it; whatever it was writing is not renamed in.
            time.sleep(0.5)
            found = []
            for setting, path in paths.items():
                kind = file_kind(read_bytes(path), setting)
                if kind == "other":
                    found.append(f"run {index}: {setting} holds neither")
                elif kind == "report" and setting == "XML_OUTPUT_FILE":
                    cases = ElementTree.parse(path).getroot().iter("testcase")
                    if sum(1 for _ in cases) != all_cases:
                        found.append(f"run {index}: a report without every case")
                kinds.append(kind)
            return found

        kinds: list[str] = []
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            problems = [p for found in pool.map(one, range(runs)) for p in found]
        self.assertEqual(problems, [])
        self.assertIn("placeholder", kinds)

    def non_regular_paths(self) -> list[tuple[str, str]]:
        """(what, path) of each kind of path that is not a regular file here."""
        folder = self.path("a_folder")
        os.mkdir(folder)
        paths = [("folder", folder)]
        if not CONFIG.windows:
            fifo = self.path("a_fifo")
            os.mkfifo(fifo)
            paths.append(("fifo", fifo))
        self.non_regular_paths_made = paths
        return paths

    def test_a_path_that_is_not_a_regular_file_is_an_output_error(self):
        # Nothing at the path is opened for writing, so a FIFO nobody reads
        # holds nothing up: the whole console report, then the output error,
        # status 101, within seconds; the FIFO or folder stays as it was.
        settings = {"XML_OUTPUT_FILE": "cannot write", "CASEWORK_REPORT_HTML": "cannot write",
                    "TEST_SHARD_STATUS_FILE": "cannot touch",
                    "TEST_PREMATURE_EXIT_FILE": "cannot create"}
        reasons = {"folder": os.strerror(errno.EISDIR), "fifo": "not a regular file"}
        report = (running(1) + fixture_line("digits_2") +
                  summary(1, 0, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
        for what, path in self.non_regular_paths():
            mode = os.stat(path).st_mode
            for setting, verb in settings.items():
                for supervise in ("1", "0"):
                    with self.subTest(path=what, setting=setting, supervise=supervise):
                        result = run(CONFIG.exe, ["--exact", "digits_2"],
                                     {**FIXED_CLOCK, setting: path,
                                      "CASEWORK_SUPERVISE": supervise}, timeout=30)
                        self.assertEqual(
                            (result.stdout, result.stderr, result.status),
                            (report, io_error(f"{verb} {setting} {path}: {reasons[what]}"), 101))
                        self.assertEqual(os.stat(path).st_mode, mode)
        # Nothing was left beside them or in the folder.
        self.assertEqual(sorted(os.listdir(self.workdir)),
                         sorted(os.path.basename(p) for _, p in self.non_regular_paths_made))
        self.assertEqual(os.listdir(self.path("a_folder")), [])

    def test_sigterm_as_the_run_ends(self):
        # The report and its files are written and the run tears its shared
        # fixture down (for a minute) when SIGTERM comes: the run ends at once,
        # with the console report written once, every file whole and status 101.
        skip_unless_supervised(self)
        if CONFIG.windows:
            self.skipTest("POSIX signals (ConsoleStopTest stops runs on Windows)")
        expected = pretty_report(1, [Ended("tears_down_slowly", "ok", b"")], True,
                                 filtered=ends_table_size() - 1)
        for supervise in ("1", "0"):
            with self.subTest(supervise=supervise):
                paths = {s: self.path("end_" + supervise + x) for s, x in REPORT_FILES.items()}
                proc = start(CONFIG.ends, ["--ignored", "--exact", "tears_down_slowly"],
                             {**FIXED_CLOCK, **paths, "FIXTURE_TEARDOWN_MS": "60000",
                              "CASEWORK_SUPERVISE": supervise})
                try:
                    head = read_until(proc, b"test result: ")
                    until = time.monotonic() + 30
                    while any(not os.path.exists(p) or
                              file_kind(read_bytes(p), s) != "report" for s, p in paths.items()):
                        self.assertLess(time.monotonic(), until, "the files were not written")
                        time.sleep(0.02)
                    proc.send_signal(signal.SIGTERM)
                    rest, err = proc.communicate(timeout=limit(20))
                finally:
                    proc.kill()
                    proc.wait(timeout=limit(60))
                if supervise == "1":
                    self.assertEqual(
                        (head + rest, err, proc.returncode),
                        (expected, b"error: the run was stopped by signal 15 (SIGTERM) as it "
                                   b"ended\n", 101))
                else:
                    # One process: it ends as SIGTERM ends a process.
                    self.assertEqual((head + rest, err, proc.returncode),
                                     (expected, b"", -signal.SIGTERM))
                check_schema(self, paths["XML_OUTPUT_FILE"])
                [suite] = read_with_junitparser(self, paths["XML_OUTPUT_FILE"])["suites"]
                self.assertEqual([(c["name"], c["results"]) for c in suite["cases"]],
                                 [("tears_down_slowly", [])])
                page = read_bytes(paths["CASEWORK_REPORT_HTML"]).decode()
                self.assertIn('<p class="summary ok">test result: ok. 1 passed;', page)

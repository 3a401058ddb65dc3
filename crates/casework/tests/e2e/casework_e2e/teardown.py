"""The end of a supervised run: the child's exit handlers and static
destructors run to their end, and the parent ends with the child
(casework_fixture_ends, whose static destructor takes its time and writes a
file)."""

from __future__ import annotations

import os
import signal
import tempfile
import time
import unittest
from pathlib import Path

from casework_e2e.support import (
    CONFIG, FIXED_CLOCK, child_pids, limit, read_until, run, skip_unless_supervised, start)
from casework_e2e.fixtures import ENDS_CASES, ends_table_size
from casework_e2e.golden import Ended, pretty_report

WRITTEN = b"written at teardown\n"


class TeardownTest(unittest.TestCase):
    """The program's static destructors run once, in the child that ended the
    run, and always to their end; the parent still ends at once when it is
    stopped or killed, and leaves no process behind."""

    def setUp(self):
        skip_unless_supervised(self)
        self.names = ["a_passes", "z_passes"]
        self.report = pretty_report(2, [Ended(n, "ok", ENDS_CASES[n][0]) for n in self.names],
                                    True, filtered=ends_table_size() - 2)

    def test_a_static_destructor_that_takes_its_time_runs_to_its_end_every_time(self):
        # 10 ms before it writes: time enough for a parent that ended at once
        # to take its child with it.
        runs = 10 if CONFIG.windows else 50
        problems = []
        with tempfile.TemporaryDirectory() as work:
            written = Path(work) / "teardown"
            for index in range(runs):
                written.unlink(missing_ok=True)
                result = run(CONFIG.ends, ["--test-threads=1", "--exact"] + self.names,
                             {**FIXED_CLOCK, "FIXTURE_TEARDOWN_FILE": str(written)})
                if (result.stdout, result.stderr, result.status) != (self.report, b"", 0):
                    problems.append(f"run {index}: {result}")
                got = written.read_bytes() if written.exists() else b"(none)"
                if got != WRITTEN:
                    problems.append(f"run {index}: the file holds {got!r}")
        self.assertEqual(problems, [])

    def test_a_coverage_build_writes_its_data_file_every_time(self):
        # The data file is written as the process ends, after the report.
        if not CONFIG.coverage:
            self.skipTest("no coverage build of the fixture (GCC on Linux, no sanitizer)")
        problems = []
        for index in range(30):
            with tempfile.TemporaryDirectory() as work:
                result = run(CONFIG.coverage, ["--test-threads=1", "--exact"] + self.names,
                             {**FIXED_CLOCK, "GCOV_PREFIX": work})
                if (result.stdout, result.stderr, result.status) != (self.report, b"", 0):
                    problems.append(f"run {index}: {result}")
                data = [p.read_bytes()[:4] for p in Path(work).rglob("*.gcda")]
                if data != [b"adcg"]:  # one file, begun with the data file's magic number
                    problems.append(f"run {index}: data files begin with {data}")
        self.assertEqual(problems, [])

    def teardown_started(self, work: str):
        """Starts a run whose static destructor waits 30 s before it writes;
        returns the program, its child and its output once the report is
        complete."""
        written = Path(work) / "teardown"
        proc = start(CONFIG.ends, ["--test-threads=1", "--exact"] + self.names,
                     {**FIXED_CLOCK, "FIXTURE_TEARDOWN_FILE": str(written),
                      "FIXTURE_TEARDOWN_MS": "30000"})
        out = read_until(proc, b"finished in 0.00s\n\n")
        self.assertEqual(out, self.report)
        time.sleep(0.2)  # the child is in its teardown now
        children = child_pids(proc.pid)
        self.assertEqual(len(children), 1, "the child is still there")
        return proc, children[0], written

    def assertEnded(self, pid: int) -> None:
        """The process `pid` ends within 5 s (or has ended)."""
        until = time.monotonic() + 5
        while Path(f"/proc/{pid}").exists() and time.monotonic() < until:
            time.sleep(0.01)
        self.assertFalse(Path(f"/proc/{pid}").exists(), f"process {pid} is left behind")

    def test_a_stop_signal_while_the_child_tears_down_ends_the_run(self):
        if CONFIG.windows:
            self.skipTest("POSIX signals (StopTest and ConsoleStopTest cover Windows)")
        for name in ("SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(signal=name), tempfile.TemporaryDirectory() as work:
                proc, child, written = self.teardown_started(work)
                proc.send_signal(getattr(signal, name))
                rest, err = proc.communicate(timeout=limit(10))  # not the 30 s of the teardown
                number = getattr(signal, name).value
                said = f"error: the run was stopped by signal {number} ({name}) as it ended\n"
                self.assertEqual((rest, err, proc.returncode), (b"", said.encode(), 101))
                self.assertEnded(child)
                self.assertFalse(written.exists())

    def test_a_kill_of_the_parent_while_the_child_tears_down_leaves_no_process(self):
        if CONFIG.windows:
            self.skipTest("the kill of a process from outside is POSIX here")
        with tempfile.TemporaryDirectory() as work:
            proc, child, written = self.teardown_started(work)
            os.kill(proc.pid, signal.SIGKILL)
            proc.communicate(timeout=limit(10))  # the run is lost
            self.assertEqual(proc.returncode, -signal.SIGKILL)
            self.assertEnded(child)
            self.assertFalse(written.exists())

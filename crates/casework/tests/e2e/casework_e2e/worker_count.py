"""The default worker count is the number of CPUs the process may use: a run
started under `taskset` gets as many workers as the CPUs it was given, which
the HTML page's "Workers" line shows (casework_fixture_html)."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from casework_e2e.support import (
    CONFIG, FIXED_CLOCK, clean_environment, command, from_text_mode, limit)
from casework_e2e.golden import running, summary


# The console report of the one case run, the same on any number of workers
# (the fixture's clock: the case takes 45 ms).
REPORT = running(1) + b"test passes ... ok\n" + summary(1, 0, 0, 7, b"0.04")


class WorkerCountTest(unittest.TestCase):
    """Runs one passing case under `taskset -c CPUS` and reads the worker count
    from the page; `--test-threads` and CASEWORK_THREADS still win."""

    def setUp(self):
        if not CONFIG.html:
            self.skipTest("no --html given")
        self.taskset = shutil.which("taskset")
        if self.taskset is None or not hasattr(os, "sched_getaffinity"):
            self.skipTest("no taskset on this machine")
        self.cpus = sorted(os.sched_getaffinity(0))
        self.workdir = tempfile.mkdtemp(prefix="casework_workers_")
        self.page = os.path.join(self.workdir, "page.html")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def workers(self, cpus: list[int] | None, args: list[str], env: dict | None = None) -> int:
        """The worker count that the page of a run of the case `passes` shows,
        the run started on `cpus` (None: on every CPU this test may use)."""
        if os.path.exists(self.page):
            os.remove(self.page)
        argv, executable, cwd = command(CONFIG.html, ["--exact", "passes"] + args)
        if cpus is not None:
            # taskset starts the program (or the launcher) by the path it is given.
            start = [executable] + argv[1:] if executable is not None else argv
            argv, executable = [self.taskset, "-c", ",".join(map(str, cpus))] + start, None
        extra = {**FIXED_CLOCK, "CASEWORK_REPORT_HTML": self.page, **(env or {})}
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(extra),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=limit(120),
                              check=False)
        self.assertEqual((from_text_mode(proc.stdout), from_text_mode(proc.stderr), proc.returncode),
                         (REPORT, b"", 0))
        with open(self.page, "rb") as f:
            page = f.read()
        found = re.findall(rb"<dt>Workers</dt><dd>([0-9]+)</dd>", page)
        self.assertEqual(len(found), 1, page[:2000])
        return int(found[0])

    def test_default_is_the_cpus_given(self):
        machine = self.workers(None, [])
        # Never more than the CPUs this process may run on (a CPU quota can
        # make it fewer).
        self.assertGreaterEqual(machine, 1)
        self.assertLessEqual(machine, len(self.cpus))
        for count in (1, 2, 3):
            if count > len(self.cpus):
                continue
            given = self.cpus[-count:]
            with self.subTest(cpus=given):
                self.assertEqual(self.workers(given, []), min(count, machine))

    def test_explicit_counts_win(self):
        one = self.cpus[:1]
        self.assertEqual(self.workers(one, ["--test-threads=3"]), 3)
        self.assertEqual(self.workers(one, [], {"CASEWORK_THREADS": "4"}), 4)
        self.assertEqual(self.workers(one, ["--test-threads", "5"], {"CASEWORK_THREADS": "4"}), 5)


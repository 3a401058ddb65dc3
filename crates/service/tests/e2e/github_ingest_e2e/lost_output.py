"""The suite's report lost: closed standard descriptors and a full standard
output, with and without a log file."""

from __future__ import annotations

import errno
import os
import tempfile
import unittest

from casework_e2e.support import CONFIG, run, run_on_full_device
from casework_e2e.golden import io_error, running, suite_time_of, summary
from github_ingest_e2e.suite import SUITE_FIRST, SUITE_SECOND, skip_without_suite, suite_lines


class LostOutputTest(unittest.TestCase):
    """A run or listing whose report cannot be written ends with the output
    error and status 101, also with a log file, which never gets the report."""

    def setUp(self):
        skip_without_suite(self)

    def test_closed_standard_output(self):
        bad_fd = io_error(os.strerror(errno.EBADF))
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            for args in (["--logfile", log], ["--logfile", log, "--list"],
                         ["--logfile", log, "-q", "--test-threads=1"], [], ["--list"],
                         ["--help"]):
                # Under wine, descriptors 0 and 1 closed together are taken by
                # wine's own start-up, so the Windows program does not start
                # without its standard output: that case is for POSIX only.
                for closed in ((1,),) if CONFIG.windows else ((1,), (0, 1)):
                    with self.subTest(args=args, closed=closed):
                        result = run(CONFIG.suite, args, raw=True, closed=closed)
                        self.assertEqual((result.stdout, result.stderr, result.status),
                                         (b"", bad_fd, 101))
                        self.assertFalse(os.path.exists(log), "no log file")

    def test_standard_output_that_fills_up_with_a_log_file(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("needs /dev/full")
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            for args in (["--logfile", log], ["--logfile", log, "--list"]):
                with self.subTest(args=args):
                    result = run_on_full_device(CONFIG.suite, args)
                    self.assertEqual((result.stderr, result.status),
                                     (io_error(os.strerror(errno.ENOSPC)), 101))
                    self.assertFalse(os.path.exists(log), "no log file")

    def test_closed_standard_error_leaves_a_passing_run_alone(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "x.log")
            result = run(CONFIG.suite, ["--test-threads=1", "--logfile", log], raw=True,
                         closed=(2,))
            expected = (b"warning: `--logfile` is deprecated" + running(2)
                        + suite_lines(SUITE_FIRST, SUITE_SECOND)
                        + summary(2, 0, 0, 0, suite_time_of(result.stdout)))
            self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))
            with open(log, "rb") as f:
                self.assertEqual(f.read(), b"ok " + SUITE_FIRST.encode() + b"\nok " +
                                 SUITE_SECOND.encode() + b"\n")

"""A report whose reader has gone, as in "| head -c 10"."""

from __future__ import annotations

import errno
import os
import unittest
from pathlib import Path

from casework_e2e.support import CONFIG, EXPERIMENTAL, from_text_mode, limit, run_reader_gone, start
from casework_e2e.golden import io_error, running


def broken_pipe_errno() -> int:
    """The error of a write to a pipe without reader: EPIPE; on Windows, where
    the write fails with "the pipe is being closed", the C runtime reports
    EINVAL."""
    return errno.EINVAL if CONFIG.windows else errno.EPIPE


class BrokenPipeTest(unittest.TestCase):
    """A report whose reader has gone (as in "| head -c 10") is an output
    error with status 101, in every format, for a run and a listing."""

    def test_reader_gone_before_the_first_write(self):
        broken = io_error(os.strerror(broken_pipe_errno()))
        experimental = ["-X", "experimental"]
        for args in ([], ["--show-output"], ["--test-threads=1"], ["-q"],
                     experimental + ["--format=json"], experimental + ["--format=junit"],
                     ["--list"], ["--list", "-q"], experimental + ["--list", "--format=json"],
                     ["--help"]):
            for exe in (CONFIG.exe, CONFIG.many):
                with self.subTest(args=args, exe=Path(exe).name):
                    result = run_reader_gone(exe, args, EXPERIMENTAL)
                    self.assertEqual((result.stderr, result.status), (broken, 101))

    def test_reader_gone_after_the_first_bytes(self):
        # casework_fixture_many --show-output | head -c 10, on a pipe that
        # holds one page: the report is far longer, so the reader leaves while
        # it is being written.
        import fcntl  # pylint: disable=import-outside-toplevel
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, 4096)
        try:
            proc = start(CONFIG.many, ["--show-output"], stdout=write_end)
        finally:
            os.close(write_end)
        try:
            with os.fdopen(read_end, "rb", buffering=0) as reader:
                head = b""
                while len(head) < 10:
                    chunk = reader.read(10 - len(head))
                    if not chunk:
                        break
                    head += chunk
            err = proc.stderr.read()
            status = proc.wait(timeout=limit(60))
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stderr.close()
        self.assertEqual(from_text_mode(head), running(284)[:10])
        self.assertEqual((from_text_mode(err), status),
                         (io_error(os.strerror(broken_pipe_errno())), 101))

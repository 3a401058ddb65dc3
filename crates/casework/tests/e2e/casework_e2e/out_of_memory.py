"""Out of memory in a case body and in the harness (casework_fixture_faults)."""

from __future__ import annotations

import re
import unittest

from casework_e2e.support import CONFIG, FIXED_CLOCK, HERE, Result, host_path, run, run_limited
from casework_e2e.fixtures import FAULTS_SOURCE
from casework_e2e.golden import BACKTRACE_NOTE, running, summary, thread_number


FAULTS_TABLE_SIZE = 68

OUT_OF_MEMORY = b"error: the test harness ran out of memory\n"
CASE_OUT_OF_MEMORY = b"\nnote: the case failed: out of memory\n"
OUTPUT_LOST = b"\nnote: some of the case's output was lost: out of memory\n"


def case_report(name: str, number: bytes, source: str, message: bytes) -> bytes:
    """The failure report the harness writes for a case that threw: at the
    case's own location, the column after "TC(" on the line that defines it."""
    root = HERE.parents[3]
    for line_number, line in enumerate((root / source).read_text().splitlines(), start=1):
        if f"TC({name})" in line:
            col = line.index("TC(") + len("TC(") + 1
            return (b"\nthread '" + name.encode() + b"' (" + number + b") failed at " +
                    host_path(source).encode() + b":%d:%d:\n" % (line_number, col) +
                    message + b"\n" + BACKTRACE_NOTE)
    raise AssertionError(f"TC({name}) not found in {source}")


class OutOfMemoryTest(unittest.TestCase):
    """Out of memory in a case body fails that case; anywhere else in the
    harness it ends the run with its message and status 101; never a crash."""

    def setUp(self):
        if CONFIG.sanitized:
            self.skipTest("sanitizers end the process on a failed allocation, and reserve "
                          "more address space than a memory limit allows")

    def test_a_case_that_allocates_hugely_fails(self):
        result = run(CONFIG.faults, ["--exact", "allocates_hugely"], FIXED_CLOCK)
        report = case_report("allocates_hugely", thread_number(result.stdout, "allocates_hugely"),
                             FAULTS_SOURCE, b"the case threw std::bad_alloc: std::bad_alloc")
        expected = (running(1) + b"test allocates_hugely ... FAILED\n"
                    b"\nfailures:\n\n---- allocates_hugely stdout ----\n" + report + b"\n" +
                    b"\nfailures:\n    allocates_hugely\n" +
                    summary(0, 1, 0, FAULTS_TABLE_SIZE - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

    def check_limited_run(self, result: Result, names: list[str], failing: set[str]) -> list[str]:
        """A run under a memory limit: its message and 101, or a complete
        report in which every case that failed says why. Returns the failed
        cases."""
        if result.stderr == OUT_OF_MEMORY:
            self.assertEqual(result.status, 101)
            return []
        self.assertEqual(result.stderr, b"")
        out = result.stdout
        self.assertTrue(out.startswith(running(len(names))), out[:200])
        lines = re.findall(rb"^test ([a-z_0-9]+) \.\.\. (ok|FAILED)$", out, re.M)
        self.assertEqual(sorted(n.decode() for n, _ in lines), sorted(names), out[-2000:])
        failed = sorted(n.decode() for n, word in lines if word == b"FAILED")
        self.assertLessEqual(failing, set(failed))
        passed = len(names) - len(failed)
        self.assertTrue(out.endswith(summary(passed, len(failed), 0,
                                             FAULTS_TABLE_SIZE - len(names), b"0.00")),
                        out[-300:])
        if failed:
            self.assertIn(b"\nfailures:\n" + b"".join(b"    " + n.encode() + b"\n"
                                                      for n in failed) +
                          b"\ntest result: ", out)
            for name in failed:
                at = out.index(b"---- " + name.encode() + b" stdout ----\n")
                # Up to the next case's block, or for the last one up to the
                # list of failed names.
                ends = [e for e in (out.find(b"\n---- ", at + 1), out.find(b"\n\nfailures:\n", at))
                        if e >= 0]
                block = out[at:min(ends)]
                # Its report, or the note that the case failed or that its
                # output (the report with it) was lost for want of memory.
                self.assertTrue(b"std::bad_alloc" in block or block.endswith(CASE_OUT_OF_MEMORY)
                                or block.endswith(OUTPUT_LOST) or name in failing, block[-300:])
        self.assertEqual(result.status, 101 if failed else 0)
        return failed

    def test_many_workers_under_a_memory_limit(self):
        if CONFIG.windows:
            self.skipTest("POSIX: a memory limit for the process")
        names = [f"fills_memory_{i:02d}" for i in range(64)]
        ran = 0
        failures = 0
        for workers in ("64", "1"):
            for mib in range(4, 130, 6):
                with self.subTest(workers=workers, mib=mib):
                    result = run_limited(CONFIG.faults, [f"--test-threads={workers}",
                                                         "fills_memory_"], mib << 20)
                    if result is None:
                        continue
                    ran += 1
                    failures += len(self.check_limited_run(result, names, set()))
        self.assertGreater(ran, 10, "runs the loader could start")
        self.assertGreater(failures, 0, "cases that ran out of memory")

    def test_a_case_that_keeps_all_memory(self):
        if CONFIG.windows:
            self.skipTest("POSIX: a memory limit for the process")
        names = ["hoards_memory", "markup_and_fails", "markup_and_passes"]
        outcomes = []
        for mib in (32, 64, 128):
            with self.subTest(mib=mib):
                result = run_limited(CONFIG.faults, ["--test-threads=1", "--show-output",
                                                     "hoards_memory", "markup_"], mib << 20,
                                     {"FIXTURE_HOARD": "1"})
                if result is None:
                    continue
                self.check_limited_run(result, names, {"markup_and_fails"})
                outcomes.append(result.stdout)
        self.assertTrue(outcomes, "runs the loader could start")
        self.assertTrue(any(b"out of memory" in out for out in outcomes),
                        "the harness met the memory the case kept")

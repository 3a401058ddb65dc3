"""A failure report with a stack trace on the smallest case stack."""

from __future__ import annotations

import unittest

from casework_e2e.support import CONFIG, FIXED_CLOCK, FIXTURE_SOURCE, Result, host_path, run
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE
from casework_e2e.golden import (
    TRIMMED_NOTE, running, source_location, summary, thread_number, trace_names)


class SmallStackTest(unittest.TestCase):
    """A failure report with a stack trace on the smallest case stack the
    case-stack setting allows: the same report as on the default stack."""

    def traced_report(self, trace: str, stack: str | None) -> Result:
        env = {**FIXED_CLOCK, "CASEWORK_BACKTRACE": trace}
        if stack is not None:
            env["CASEWORK_CASE_STACK"] = stack
        return run(CONFIG.exe, ["--exact", "eq_list_fails"], env)

    def test_failure_report_with_a_trace(self):
        line, col = source_location(FIXTURE_SOURCE, "casework::eq(actual, expected)",
                                    "casework::eq")
        for trace in ("1", "full"):
            with self.subTest(trace=trace):
                roomy = self.traced_report(trace, None)
                head = (running(1) + b"test eq_list_fails ... FAILED\n\nfailures:\n\n"
                        b"---- eq_list_fails stdout ----\n\nthread 'eq_list_fails' (" +
                        thread_number(roomy.stdout, "eq_list_fails") + b") failed at " +
                        host_path(FIXTURE_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                        b"assertion `left == right` failed\n"
                        b"  left: [\"say \\\"hi\\\"\", \"back\\\\slash\", \"tab\\tbell\\u{7}\"]\n"
                        b" right: [\"x\"]\nstack backtrace:\n")
                tail = (b"\n\nfailures:\n    eq_list_fails\n" +
                        summary(0, 1, 0, FIXTURE_TABLE_SIZE - 1, b"0.00"))
                if trace == "1":
                    tail = TRIMMED_NOTE + tail
                self.assertTrue(roomy.stdout.startswith(head), roomy.stdout)
                self.assertTrue(roomy.stdout.endswith(tail), roomy.stdout)
                names = trace_names(self, roomy.stdout[len(head):len(roomy.stdout) - len(tail)])
                # The check's own function, then the case body; a full trace
                # goes on through the harness.
                self.assertTrue(names[0].startswith(b"void casework::eq<std::vector<"), names)
                self.assertTrue(names[1].startswith(b"eq_list_fails_case_body()+0x"), names)
                if trace == "1":
                    self.assertEqual(len(names), 2, names)
                else:
                    self.assertTrue(any(b"invoke_body" in n for n in names[2:]), names)
                self.assertEqual((roomy.stderr, roomy.status), (b"", 101))
                for stack in ("0", "1", "16384"):
                    with self.subTest(trace=trace, stack=stack):
                        small = self.traced_report(trace, stack)
                        self.assertEqual((small.stdout, small.stderr, small.status),
                                         (roomy.stdout, roomy.stderr, roomy.status))

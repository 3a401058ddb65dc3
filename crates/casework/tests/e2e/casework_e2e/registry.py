"""TC()s in two files (casework_fixture_registry): run_registered(), tables in
any order, and the tables that run_static() refuses."""

from __future__ import annotations

import re
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, Result, host_path, run
from casework_e2e.fixtures import tc_line
from casework_e2e.golden import failure_report, running, summary, thread_number


REGISTRY_FIRST = "crates/casework/tests/e2e/fixture_registry.cpp"
REGISTRY_SECOND = "crates/casework/tests/e2e/fixture_registry_more.cpp"


def missing_case(source: str, name: str) -> bytes:
    return (b"error: case `%s` at %s:%d is defined with TC() but missing from the case table\n" %
            (name.encode(), host_path(source).encode(), tc_line(source, name)))


class RegistryTest(unittest.TestCase):
    """TC()s in two files: run_registered() runs them all in name order, a table
    in any order runs in name order, and run_static() refuses a table that lacks
    a TC() or has a name twice."""

    def run_table(self, table: str, args: list[str], env: dict | None = None) -> Result:
        return run(CONFIG.registry, args, {"FIXTURE_TABLE": table, **FIXED_CLOCK, **(env or {})})

    def report(self, stdout: bytes) -> bytes:
        number = thread_number(stdout, "c_second_file")
        failure = failure_report("c_second_file", number, REGISTRY_SECOND,
                                 "C_SECOND_FILE_CHECK", "casework::check", b"c fails")
        return (running(4) +
                b"test a_second_file ... ok\n"
                b"test b_first_file ... ok\n"
                b"test c_second_file ... FAILED\n"
                b"test d_first_file ... ignored\n"
                b"\nfailures:\n\n---- c_second_file stdout ----\n" + failure +
                b"\n\nfailures:\n    c_second_file\n" + summary(2, 1, 1, 0, b"0.00"))

    def test_every_tc_runs_in_name_order_with_or_without_a_table(self):
        for table in ("registered", "unordered"):
            with self.subTest(table=table):
                result = self.run_table(table, ["--test-threads=1"])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (self.report(result.stdout), b"", 101))

    def test_listing_is_in_name_order(self):
        expected = (b"a_second_file: test\nb_first_file: test\nc_second_file: test\n"
                    b"d_first_file: test\n\n4 tests, 0 benchmarks\n")
        for table in ("registered", "unordered"):
            with self.subTest(table=table):
                result = self.run_table(table, ["--list"])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_shuffle_starts_from_name_order(self):
        name_order = [b"a_second_file", b"b_first_file", b"c_second_file", b"d_first_file"]
        orders = set()
        for seed in ("1", "2", "3", "4", "5", "6"):
            args = ["-X", "experimental", "--shuffle-seed", seed, "--test-threads=1"]
            registered = self.run_table("registered", args, EXPERIMENTAL)
            unordered = self.run_table("unordered", args, EXPERIMENTAL)
            with self.subTest(seed=seed):
                self.assertEqual((unordered.stdout, unordered.stderr, unordered.status),
                                 (registered.stdout, registered.stderr, registered.status))
                order = re.findall(rb"^test ([a-z_]+) \.\.\. ", registered.stdout, re.M)
                self.assertEqual(sorted(order), name_order)
                self.assertIn(b"(shuffle seed: " + seed.encode() + b")\n", registered.stdout)
                orders.add(tuple(order))
        self.assertGreater(len(orders), 1, "the seeds give different orders")

    def test_tables_that_are_refused(self):
        missing = (missing_case(REGISTRY_SECOND, "a_second_file") +
                   missing_case(REGISTRY_SECOND, "c_second_file"))
        line = tc_line(REGISTRY_FIRST, "b_first_file")
        first = host_path(REGISTRY_FIRST).encode()
        duplicate = (b"error: more than one case is named `b_first_file`: %s:%d, %s:%d\n" %
                     (first, line, first, line))
        for table, stderr in (("missing", missing), ("duplicate", duplicate)):
            # Before anything else: no help, no listing, no run.
            for args in ([], ["--test-threads=1"], ["--help"], ["--list"],
                         ["--no-such-option"]):
                with self.subTest(table=table, args=args):
                    result = self.run_table(table, args)
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (b"", stderr, 101))

"""The real suite as its tests see it: its source, its two cases (in table
order) and its report lines."""

from __future__ import annotations

import unittest

from casework_e2e.support import CONFIG


SUITE_SOURCE = "crates/service/tests/github_ingest_tests.cpp"

SUITE_FIRST = "github_ingest_mapping_skips_invalid_rows_and_emits_warnings"
SUITE_SECOND = "github_ingest_tests_computes_new_changed_and_removed_recipients"


def skip_without_suite(test: unittest.TestCase) -> None:
    if not CONFIG.suite:
        test.skipTest("no --suite given")


def suite_lines(*names: str, word: bytes = b"ok") -> bytes:
    return b"".join(b"test " + n.encode() + b" ... " + word + b"\n" for n in names)

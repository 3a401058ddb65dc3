#!/usr/bin/env python3
"""End-to-end tests of github_ingest_tests, run as its users run it. Started by CTest:

    python3 run_e2e.py --suite <github_ingest_tests> [--launcher "<command>"] [TestClass ...]

The tests use casework's end-to-end support (crates/casework/tests/e2e/casework_e2e):
how programs are started (under wine in the Windows build), the result record, the
golden files and the pieces of expected output.
"""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parents[2] / "casework" / "tests" / "e2e")]

# pylint: disable=wrong-import-position
from casework_e2e import support  # noqa: E402
from github_ingest_e2e import command_line, engine, lost_output, runs  # noqa: E402

if __name__ == "__main__":
    support.main([runs, command_line, engine, lost_output])

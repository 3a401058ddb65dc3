#!/usr/bin/env python3
"""End-to-end tests of the casework harness, run as a user runs a test executable.

Started by CTest, one test class (a CTest test of its own) at a time:

    python3 run_e2e.py --exe <casework_fixture> [--many <casework_fixture_many>]
                       [--registry <casework_fixture_registry>]
                       [--labels <casework_fixture_labels>]
                       [--faults <casework_fixture_faults>] [--sanitized]
                       [--crash <casework_fixture_crash>] [--ub-sanitizer]
                       [--crash-static <casework_fixture_crash_static>] [--thread-sanitizer]
                       [--html <casework_fixture_html>] [--ends <casework_fixture_ends>]
                       [--coverage <casework_fixture_coverage>]
                       [--controls <casework_fixture_controls>]
                       [--npm-readers <node_modules/.bin>]
                       [--launcher "<command>"] [--group-timeout <seconds>] [TestClass ...]

Every test starts a built program with arguments and environment and compares
its whole standard output, standard error and exit status with what a user
must see. The tests live in the package casework_e2e beside this file: its
support module (running the programs, under wine in the Windows build), its
golden module (the golden files in golden/, which hold the report of the
fixture suite in deterministic runs and which regenerate_golden.py rewrites,
and the pieces of expected output), its fixtures module (what the fixture
programs hold), and one module per behaviour. With --group-timeout (CTest's
timeout of the group) every program a test runs or waits for is stopped in
time for the test to fail by name before CTest would end the group.
"""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

# pylint: disable=wrong-import-position
from casework_e2e import (  # noqa: E402
    broken_pipe, case_timeout, cdata, colour, command_line, controls, cout_tampering, crash,
    crash_stall, engine, families, golden_runs, html_early_end, html_report, listing, loud_end,
    main_thread_case, npm_readers, out_of_memory, process_end, registry, report_file_ends, reports,
    small_stack, stop, stray_output, support, teardown, uncaptured_output, worker_count)

MODULES = [golden_runs, listing, command_line, reports, colour, registry, families, engine,
           npm_readers, small_stack, broken_pipe, cdata, out_of_memory, crash, crash_stall,
           main_thread_case, process_end, loud_end, cout_tampering, stray_output, stop, case_timeout,
           html_report, html_early_end, uncaptured_output, worker_count, controls, teardown,
           report_file_ends]

if __name__ == "__main__":
    support.main(MODULES)

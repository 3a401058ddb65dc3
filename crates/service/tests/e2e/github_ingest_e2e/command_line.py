"""The suite's command line: usage errors, the experimental gate and the
environment."""

from __future__ import annotations

import os
import re
import subprocess
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, clean_environment, command, run
from casework_e2e.golden import (
    BACKTRACE_NOTE, experimental_refusal, running, suite_time_of, summary, usage_error)
from github_ingest_e2e.suite import SUITE_FIRST, SUITE_SECOND, skip_without_suite, suite_lines


class SuiteCommandLineTest(unittest.TestCase):
    """Usage errors, the experimental gate and the environment, on the real suite."""

    def setUp(self):
        skip_without_suite(self)

    def assert_usage_error(self, args, message: bytes, env=None):
        result = run(CONFIG.suite, args, env)
        self.assertEqual((result.stdout, result.stderr, result.status), (b"", message, 101))

    def test_usage_errors(self):
        big = "99999999999999999999999"
        table = [
            (["--no-such-option"], "Unrecognized option: 'no-such-option'"),
            (["--help", "--nosuch"], "Unrecognized option: 'nosuch'"),
            (["-Z"], "Unrecognized option: 'Z'"),
            (["-qZh"], "Unrecognized option: 'Z'"),
            (["--Z"], "Unrecognized option: 'Z'"),
            (["--bogus", "--alsobogus"], "Unrecognized option: 'bogus'"),
            (["--list=yes", "--bogus"], "Option 'list' does not take an argument"),
            (["--list="], "Option 'list' does not take an argument"),
            (["--q=1"], "Option 'q' does not take an argument"),
            (["--test-threads"], "Argument to option 'test-threads' missing"),
            (["--skip"], "Argument to option 'skip' missing"),
            (["--logfile"], "Argument to option 'logfile' missing"),
            (["-X"], "Argument to option 'X' missing"),
            (["--exact", "--exact"], "Option 'exact' given more than once"),
            (["-h", "--help"], "Option 'help' given more than once"),
            (["-q", "--quiet"], "Option 'quiet' given more than once"),
            (["--list", "--exact", "--list", "--exact"], "Option 'list' given more than once"),
            (["--color=never", "--color", "never"], "Option 'color' given more than once"),
            (["-Xexperimental", "-X", "experimental"], "Option 'X' given more than once"),
            (["--include-ignored", "--ignored"],
             "the options --include-ignored and --ignored are mutually exclusive"),
            (["--test-threads=0"], "argument for --test-threads must not be 0"),
            (["--test-threads", "--exact"],
             "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"),
            (["--test-threads="],
             "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"),
            (["--test-threads", "-1"],
             "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"),
            (["--test-threads", big],
             "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"),
            (["--color=bogus"], "argument for --color must be auto, always, or never (was bogus)"),
            (["--color", "Always"], "argument for --color must be auto, always, or never (was Always)"),
            (["--format=xml"], "argument for --format must be pretty, terse, json or junit (was xml)"),
            (["--format", ""], "argument for --format must be pretty, terse, json or junit (was )"),
        ]
        for args, message in table:
            with self.subTest(args=args):
                self.assert_usage_error(args, usage_error(message))

    def test_shuffle_seed_numbers(self):
        env = EXPERIMENTAL
        for value, reason in (("abc", "invalid digit found in string"),
                              ("", "cannot parse integer from empty string"),
                              ("18446744073709551616", "number too large to fit in target type"),
                              ("-1", "invalid digit found in string")):
            with self.subTest(value=value):
                self.assert_usage_error(
                    ["-X", "experimental", "--shuffle-seed", value],
                    usage_error(f"argument for --shuffle-seed must be a number (error: {reason})"),
                    env)

    def test_experimental_gate(self):
        refusals = [
            (["--force-run-in-process"], experimental_refusal("force-run-in-process")),
            (["--exclude-expected-failures"], experimental_refusal("exclude-expected-failures")),
            (["--fail-fast"], experimental_refusal("fail-fast")),
            (["--report-time"], experimental_refusal("report-time")),
            (["--ensure-time"], experimental_refusal("ensure-time")),
            (["--shuffle"], experimental_refusal("shuffle")),
            (["--shuffle-seed", "1"], experimental_refusal("shuffle-seed", "option")),
            (["--format=json"], experimental_refusal("json", "format")),
            (["--format", "junit"], experimental_refusal("junit", "format")),
            # The first refused flag in the gate's order, whatever the order of the words.
            (["--ensure-time", "--report-time", "--fail-fast", "--exclude-expected-failures",
              "--force-run-in-process"], experimental_refusal("force-run-in-process")),
            (["--shuffle", "--ensure-time"], experimental_refusal("ensure-time")),
            (["--format=json", "--shuffle"], experimental_refusal("shuffle")),
        ]
        for args, message in refusals:
            for env in ({}, EXPERIMENTAL):
                with self.subTest(args=args, env=env):
                    self.assert_usage_error(args, message, env)
        switch_refused = usage_error(
            "the option `X` is only accepted on an experimental build (set CASEWORK_EXPERIMENTAL)")
        self.assert_usage_error(["-X", "experimental"], switch_refused)
        self.assert_usage_error(["-Xexperimental", "--format=json"], switch_refused)
        self.assert_usage_error(["-X", "other", "--format=json"], switch_refused)
        self.assert_usage_error(["-X", "Experimental"], usage_error(
            "unrecognized value for -X: Experimental (the only value is experimental)"),
            EXPERIMENTAL)
        self.assert_usage_error(["-X", "", "--format=json"], usage_error(
            "unrecognized value for -X:  (the only value is experimental)"), EXPERIMENTAL)

    def test_every_experimental_option_is_accepted_with_the_switch(self):
        serial = suite_lines(SUITE_FIRST, SUITE_SECOND)
        for args in (["--force-run-in-process"], ["--exclude-expected-failures"],
                     ["--fail-fast"], ["--shuffle-seed=3", "--exact", SUITE_FIRST]):
            for env in (EXPERIMENTAL, {"CASEWORK_EXPERIMENTAL": ""}):
                with self.subTest(args=args, env=env):
                    result = run(CONFIG.suite, ["-X", "experimental", "--test-threads=1"] + args,
                                 env)
                    if "--shuffle-seed=3" in args:
                        expected = (b"\nrunning 1 test (shuffle seed: 3)\n" +
                                    suite_lines(SUITE_FIRST))
                        expected += summary(1, 0, 0, 1, suite_time_of(result.stdout))
                    else:
                        expected = (running(2) + serial +
                                    summary(2, 0, 0, 0, suite_time_of(result.stdout)))
                    self.assertEqual((result.stdout, result.stderr, result.status),
                                     (expected, b"", 0))

    def test_report_time_shows_case_times(self):
        result = run(CONFIG.suite, ["-X", "experimental", "--report-time", "--test-threads=1"],
                     EXPERIMENTAL)
        times = re.findall(rb" <([0-9]+\.[0-9]{3})s>\n", result.stdout)
        self.assertEqual(len(times), 2, result.stdout)
        expected = (running(2) + b"test " + SUITE_FIRST.encode() + b" ... ok <" + times[0] +
                    b"s>\ntest " + SUITE_SECOND.encode() + b" ... ok <" + times[1] + b"s>\n" +
                    summary(2, 0, 0, 0, suite_time_of(result.stdout)))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def assert_setting_error(self, args, env, message: bytes):
        result = run(CONFIG.suite, args, env)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.status, 101)
        lines = result.stderr.split(b"\n")
        self.assertEqual(lines[0], b"", result.stderr)
        self.assertRegex(lines[1] if len(lines) > 1 else b"",
                         rb"^thread 'main' \([0-9]+\) failed at .+:[0-9]+:[0-9]+:$")
        self.assertEqual(b"\n".join(lines[2:]), message + b"\n" + BACKTRACE_NOTE)

    def test_invalid_settings_stop_the_invocation(self):
        x = ["-X", "experimental"]
        table = [
            ([], {"CASEWORK_THREADS": "abc"}, b"CASEWORK_THREADS is `abc`, should be a positive integer."),
            ([], {"CASEWORK_THREADS": "0"}, b"CASEWORK_THREADS is `0`, should be a positive integer."),
            ([], {"CASEWORK_THREADS": ""}, b"CASEWORK_THREADS is ``, should be a positive integer."),
            (x, {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "abc"},
             b"CASEWORK_SHUFFLE_SEED is `abc`, should be a number."),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "100"},
             b"Duration variable CASEWORK_TIME_UNIT expected to have 2 numbers separated by "
             b"comma, but got 100"),
            (x + ["--ensure-time"], {**EXPERIMENTAL, "CASEWORK_TIME_INTEGRATION": "10,x"},
             b"Duration value in variable CASEWORK_TIME_INTEGRATION is expected to be a number, "
             b"but got x"),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_EXAMPLE": "y,10"},
             b"Duration value in variable CASEWORK_TIME_EXAMPLE is expected to be a number, "
             b"but got y"),
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "20,10"},
             b"Test execution warn time should be less or equal to the critical time"),
            # The test engine's shard settings.
            ([], {"TEST_TOTAL_SHARDS": "2", "TEST_SHARD_INDEX": "2"},
             b"TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2)."),
            ([], {"TEST_TOTAL_SHARDS": "3", "TEST_SHARD_INDEX": "x"},
             b"TEST_SHARD_INDEX is `x`, should be a number below TEST_TOTAL_SHARDS (3)."),
            ([], {"TEST_TOTAL_SHARDS": "3"},
             b"TEST_SHARD_INDEX is not set, should be a number below TEST_TOTAL_SHARDS (3)."),
            ([], {"TEST_TOTAL_SHARDS": "0", "TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is `0`, should be a positive integer."),
            ([], {"TEST_TOTAL_SHARDS": "many", "TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is `many`, should be a positive integer."),
            ([], {"TEST_SHARD_INDEX": "0"},
             b"TEST_TOTAL_SHARDS is not set, but TEST_SHARD_INDEX is `0`; both are needed to "
             b"run one shard."),
            ([], {"CASEWORK_CASE_TIMEOUT": "abc"},
             b"CASEWORK_CASE_TIMEOUT is `abc`, should be a number of seconds."),
            ([], {"CASEWORK_CASE_TIMEOUT": "-1"},
             b"CASEWORK_CASE_TIMEOUT is `-1`, should be a number of seconds."),
            ([], {"CASEWORK_CASE_TIMEOUT": "1e3"},
             b"CASEWORK_CASE_TIMEOUT is `1e3`, should be a number of seconds."),
            # Read in the order unit, integration, example.
            (x + ["--report-time"], {**EXPERIMENTAL, "CASEWORK_TIME_EXAMPLE": "1",
                                     "CASEWORK_TIME_UNIT": "5,x"},
             b"Duration value in variable CASEWORK_TIME_UNIT is expected to be a number, "
             b"but got x"),
        ]
        for args, env, message in table:
            with self.subTest(args=args, env=env):
                self.assert_setting_error(args, env, message)

    def test_settings_that_are_not_read(self):
        serial = suite_lines(SUITE_FIRST, SUITE_SECOND)
        table = [
            (["--test-threads=1"], {"CASEWORK_THREADS": "abc"}),
            (["--test-threads=1"], {"CASEWORK_SHUFFLE_SEED": "abc", "CASEWORK_SHUFFLE": "1"}),
            (["--test-threads=1"], {"CASEWORK_TIME_UNIT": "abc"}),
            (["--test-threads=1", "-X", "experimental"], {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "abc"}),
            (["--test-threads=1", "-X", "experimental", "--shuffle-seed=0", "--exact",
              SUITE_FIRST, SUITE_SECOND], {**EXPERIMENTAL, "CASEWORK_SHUFFLE_SEED": "abc"}),
            (["--test-threads=1"], {"CASEWORK_CASE_STACK": "not a number"}),
            (["--test-threads=1"], {"CASEWORK_SHUFFLE": "0", "CASEWORK_NOCAPTURE": "0"}),
            (["--test-threads=1"], {"CASEWORK_CASE_TIMEOUT": "0"}),
            (["--test-threads=1"], {"CASEWORK_CASE_TIMEOUT": "30.5"}),
            (["--test-threads=1", "-X", "experimental"], {**EXPERIMENTAL, "CASEWORK_SHUFFLE": "0"}),
        ]
        for args, env in table:
            with self.subTest(args=args, env=env):
                result = run(CONFIG.suite, args, env)
                head = running(2)
                if "--shuffle-seed=0" in args:
                    head = b"\nrunning 2 tests (shuffle seed: 0)\n"
                    # The order for seed 0 is the harness's own; take it from the lines.
                    body = serial if result.stdout.startswith(head + serial) else \
                        suite_lines(SUITE_SECOND, SUITE_FIRST)
                else:
                    body = serial
                expected = head + body + summary(2, 0, 0, 0, suite_time_of(result.stdout))
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 0))

    def test_setting_that_is_not_text_counts_as_absent(self):
        if CONFIG.windows or os.name != "posix":
            self.skipTest("byte-valued environment values need a POSIX host")
        env = {k.encode(): v.encode() for k, v in clean_environment().items()}
        env[b"CASEWORK_THREADS"] = b"\xff\xfe"
        argv, executable, cwd = command(CONFIG.suite, [])
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=env,
                              capture_output=True, timeout=60, check=False)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(proc.stdout.startswith(running(2)), proc.stdout)

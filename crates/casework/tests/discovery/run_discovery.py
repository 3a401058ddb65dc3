#!/usr/bin/env python3
"""Tests of casework_discover_tests() as its user meets it: casework is installed
from the build under test into a fresh prefix, a small project (project/) takes
it with find_package(), and what ctest then shows and runs is compared with what
the user must see. The project's program is the names fixture, whose case names
hold blanks, ';', '[', ']', '"', '$', '\\', '#', non-ASCII letters and a leading
'-'; a second program's listing fails; the cases of a third name their source
file relative to the project.

Usage: run_discovery.py --cmake C --ctest T --install-from BUILD --project DIR
                        --fixture-source FILE --work DIR --generator G
                        [--define=NAME=VALUE...] [--cross] [--emulator=WORD...]
                        [GROUP...]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ElementTree

ARGS = None

# The fixture's cases in listing order: name, kind, ignored, fails.
CASES = [
    ("-dash first", "unit", False, False),
    ("[bracketed]", "integration", False, False),
    ("all ; [ ] \" $ \\ # \u00e9 at once", "unit", False, False),
    ("back\\slash", "unit", False, False),
    ("blank name", "unit", False, False),
    ("dollar$HOME and ${VAR}", "example", False, False),
    ("fails ]=] on purpose", "unit", False, True),
    ("hash#tag", "integration", False, False),
    ("ignored; [case]", "example", True, False),
    ("na\u00efve \u00fcn\u00efc\u00f6de", "unit", False, False),
    ("quote\"d", "unit", False, False),
    ("semi;colon", "integration", False, False),
]
PREFIX = "n/"
SUFFIX = " [s]"
LISTING_MESSAGE = "refuses_listing: the case table is not ready"
LISTING_FAILED = "  Listing the cases of refuses_listing failed.\n\n    exit status: 101\n"


def test_name(name):
    return PREFIX + name + SUFFIX


def run(command, cwd=None):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return (done.returncode, done.stdout.decode("utf-8", "replace"),
            done.stderr.decode("utf-8", "replace"))


def prefix_dir():
    return os.path.join(ARGS.work, "prefix")


def configure_and_build(name, mode, failing_listing=False, options=(), settings=()):
    """Configures project/ into work/NAME against the installed package (with
    the ON options named and the NAME=VALUE settings), then builds it; returns
    the build directory and the build's (status, output)."""
    build = os.path.join(ARGS.work, name)
    shutil.rmtree(build, ignore_errors=True)
    command = [ARGS.cmake, "-S", ARGS.project, "-B", build, "-G", ARGS.generator,
               "-DCMAKE_PREFIX_PATH=" + prefix_dir(),
               "-DNAMES_FIXTURE_SOURCE=" + ARGS.fixture_source,
               "-DWITH_FAILING_LISTING=" + ("ON" if failing_listing else "OFF")]
    if mode is not None:
        command.append("-DCASEWORK_DISCOVERY_MODE=" + mode)
    command += ["-D%s=ON" % option for option in options]
    command += ["-D" + setting for setting in settings]
    command += ["-D" + define for define in ARGS.define]
    status, out, err = run(command)
    if status != 0:
        raise AssertionError("configure failed:\n" + out + err)
    status, out, err = run([ARGS.cmake, "--build", build])
    return build, (status, out + err)


def program_path(build, program):
    return os.path.join(build, program + (".exe" if ARGS.cross else ""))


def listed(numbers):
    """ctest -N's lines for the cases at the given positions (from 1): ctest
    aligns the numbers to the widest one shown."""
    width = len(str(max(numbers)))
    lines = []
    for number in numbers:
        name, _, ignored, _ = CASES[number - 1]
        lines.append("  Test %s: %s%s\n" % (("#%d" % number).rjust(width + 1), test_name(name),
                                            " (Disabled)" if ignored else ""))
    return "".join(lines)


def setUpModule():
    shutil.rmtree(ARGS.work, ignore_errors=True)
    os.makedirs(ARGS.work)
    status, out, err = run([ARGS.cmake, "--install", ARGS.install_from, "--prefix", prefix_dir()])
    if status != 0:
        raise AssertionError("install failed:\n" + out + err)


class DiscoveredTestsTest(unittest.TestCase):
    """Every case of the names fixture is a CTest test of its own, in both modes."""

    def check_project(self, build):
        everything = range(1, len(CASES) + 1)
        self.assertEqual(run([ARGS.ctest, "-N"], cwd=build),
                         (0, "Test project %s\n%s\nTotal Tests: %d\n"
                          % (build, listed(everything), len(CASES)), ""))

        for label in ("unit", "integration", "example"):
            numbers = [i + 1 for i, case in enumerate(CASES) if case[1] == label]
            self.assertEqual(run([ARGS.ctest, "-N", "-L", "^%s$" % label], cwd=build),
                             (0, "Test project %s\n%s\nTotal Tests: %d\n"
                              % (build, listed(numbers), len(numbers)), ""), label)
        self.assertEqual(run([ARGS.ctest, "--print-labels"], cwd=build),
                         (0, "Test project %s\nAll Labels:\n  example\n  fixture\n"
                          "  integration\n  unit\n" % build, ""))

        # What each test runs, and its properties.
        status, out, err = run([ARGS.ctest, "--show-only=json-v1"], cwd=build)
        self.assertEqual((status, err), (0, ""))
        tests = json.loads(out)["tests"]
        self.assertEqual([t["name"] for t in tests], [test_name(c[0]) for c in CASES])
        program = program_path(build, "names")
        for test, (name, kind, ignored, _) in zip(tests, CASES):
            if name.startswith("-"):
                arguments = ["--exact", "--show-output", "--", name]
            else:
                arguments = ["--exact", name, "--show-output"]
            self.assertEqual(test["command"], ARGS.emulator + [program] + arguments, name)
            properties = {p["name"]: p["value"] for p in test["properties"]}
            # ctest keeps the labels sorted.
            # A case that skip() ends says "ignored, REASON" on its line: skipped for CTest.
            expected = {"LABELS": sorted(["fixture", kind]), "TIMEOUT": 30.0,
                        "ENVIRONMENT": ["FIRST=1", "SECOND=2"], "WORKING_DIRECTORY": build,
                        "SKIP_REGULAR_EXPRESSION": ["(^|\n)test [^\n]* \\.\\.\\. ignored, "]}
            if ignored:
                expected["DISABLED"] = True
            self.assertEqual(properties, expected, name)

        # A parallel run with a JUnit report: one result per case.
        junit = os.path.join(build, "report.xml")
        status, out, err = run([ARGS.ctest, "-j4", "--output-junit", junit], cwd=build)
        self.assertEqual(status, 8, out + err)
        self.assertIn("\nThe following tests did not run:\n\t  9 - n/ignored; [case] [s] (Disabled)\n",
                      out)
        self.assertIn("\nThe following tests FAILED:\n\t  7 - n/fails ]=] on purpose [s] (Failed)\n",
                      out)
        report = ElementTree.parse(junit).getroot()
        self.assertEqual((report.get("tests"), report.get("failures"), report.get("disabled")),
                         (str(len(CASES)), "1", "1"))
        cases = {c.get("name"): c for c in report.iter("testcase")}
        self.assertEqual(sorted(cases), sorted(test_name(c[0]) for c in CASES))
        for name, _, ignored, fails in CASES:
            case = cases[test_name(name)]
            status = "disabled" if ignored else "fail" if fails else "run"
            self.assertEqual(case.get("status"), status, name)
            output = "".join(case.find("system-out").itertext())
            if fails:
                self.assertIn("fails on purpose", output)
            elif not ignored:
                self.assertIn("test %s ... ok" % name, output)
                self.assertIn("1 passed; 0 failed; 0 ignored; 0 measured; 11 filtered out", output)

    def test_post_build(self):
        build, (status, output) = configure_and_build("post_build", "POST_BUILD")
        self.assertEqual(status, 0, output)
        # The build listed the cases; ctest only reads what it wrote.
        self.assertTrue(os.path.exists(os.path.join(build, "names_cases0_tests.cmake")))
        self.check_project(build)

    def test_pre_test(self):
        build, (status, output) = configure_and_build("pre_test", "PRE_TEST")
        self.assertEqual(status, 0, output)
        # Nothing is listed until ctest starts.
        self.assertFalse(os.path.exists(os.path.join(build, "names_cases0_tests.cmake")))
        self.check_project(build)

    def test_default_mode(self):
        build, (status, output) = configure_and_build("default_mode", None)
        self.assertEqual(status, 0, output)
        # Listed by the build natively; by ctest when cross-compiled.
        self.assertEqual(os.path.exists(os.path.join(build, "names_cases0_tests.cmake")),
                         not ARGS.cross)
        self.assertEqual(run([ARGS.ctest, "-N"], cwd=build)[0], 0)


    def test_include_ignored_in_extra_args_enables_the_ignored(self):
        build, (status, output) = configure_and_build("include_ignored", None,
                                                      options=["WITH_INCLUDE_IGNORED"])
        self.assertEqual(status, 0, output)
        names = "".join("  Test #%d: i/%s\n" % (number, case[0])
                        for number, case in enumerate(CASES, start=len(CASES) + 1))
        self.assertEqual(run([ARGS.ctest, "-N", "-R", "^i/"], cwd=build),
                         (0, "Test project %s\n%s\nTotal Tests: %d\n"
                          % (build, names, len(CASES)), ""))
        status, out, err = run([ARGS.ctest, "-R", "^i/ignored"], cwd=build)
        self.assertEqual((status, err), (0, ""), out)
        self.assertIn("100% tests passed, 0 tests failed out of 1\n", out)


class FailingListingTest(unittest.TestCase):
    """A listing that fails stops the build (POST_BUILD) or the ctest run
    (PRE_TEST) with the program's own message."""

    def assert_listing_message(self, text):
        self.assertIn(LISTING_FAILED, text)
        self.assertIn("\n    output:\n    " + LISTING_MESSAGE + "\n", text)

    def test_post_build_fails_the_build(self):
        build, (status, output) = configure_and_build("failing_post_build", "POST_BUILD", True)
        self.assertNotEqual(status, 0, output)
        self.assert_listing_message(output)
        # ctest lists again, and fails the same way.
        status, out, err = run([ARGS.ctest, "-N"], cwd=build)
        self.assertEqual(status, 8, out + err)
        self.assert_listing_message(err)

    def test_pre_test_fails_the_ctest_run(self):
        build, (status, output) = configure_and_build("failing_pre_test", "PRE_TEST", True)
        self.assertEqual(status, 0, output)
        for command in ([ARGS.ctest, "-N"], [ARGS.ctest]):
            status, out, err = run(command, cwd=build)
            self.assertEqual(status, 8, out + err)
            self.assert_listing_message(err)
            self.assertNotIn("tests passed", out)


class SlowListingTest(unittest.TestCase):
    """A listing that outlasts DISCOVERY_TIMEOUT is stopped and fails the ctest run."""

    def test_timeout(self):
        build, (status, output) = configure_and_build("slow", "PRE_TEST",
                                                      options=["WITH_SLOW_LISTING"])
        self.assertEqual(status, 0, output)
        started = time.monotonic()
        status, out, err = run([ARGS.ctest, "-N"], cwd=build)
        self.assertLess(time.monotonic() - started, 30)
        self.assertEqual(status, 8, out + err)
        self.assertIn("  Listing the cases of slow_listing failed.\n\n"
                      "    exit status: Process terminated due to timeout\n", err)


class SourcePathsTest(unittest.TestCase):
    """The cases of a program built against the package name their file relative
    to the project that found casework, unless the project turns that off."""

    def where(self, build, *arguments):
        environment = dict(os.environ, CASEWORK_EXPERIMENTAL="1")
        done = subprocess.run(ARGS.emulator + [program_path(build, "where")] + list(arguments),
                              env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def check_paths(self, name, settings, path):
        # A Windows program writes the path with its own separator.
        if ARGS.cross:
            path = path.replace("/", "\\")
        build, (status, output) = configure_and_build(name, None, options=["WITH_SOURCE_PATHS"],
                                                      settings=settings)
        self.assertEqual(status, 0, output)
        status, out = self.where(build, "-X", "experimental", "--list", "--format", "json")
        self.assertEqual(status, 0, out)
        paths = [json.loads(line).get("source_path") for line in out.splitlines()[1:-1]]
        self.assertEqual(paths, [path, path], out)
        status, out = self.where(build, "--exact", "fails_here", "--show-output")
        self.assertEqual(status, 0, out)
        self.assertIn(" failed at %s:5:" % path, out)

    def test_relative_to_the_project(self):
        self.check_paths("source_paths", [], "cases/where_tests.cpp")

    def test_as_compiled_when_turned_off(self):
        self.check_paths("source_paths_off", ["CASEWORK_RELATIVE_SOURCE_PATHS=OFF"],
                         os.path.join(os.path.abspath(ARGS.project), "cases", "where_tests.cpp"))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--ctest", required=True)
    parser.add_argument("--install-from", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--fixture-source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--define", action="append", default=[])
    parser.add_argument("--cross", action="store_true")
    # The toolchain's CMAKE_CROSSCOMPILING_EMULATOR, one word each.
    parser.add_argument("--emulator", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Start-up cost of a test program beside a static printer of its report and beside GoogleTest.

Runs the program once to take its report, then builds, statically and with -O2:

  printer       a program that writes exactly that report (the floor of a start-up);
  fork+pipe     the printer under the least a watching parent can be: it forks, the child writes
                the report and a record to a pipe, the parent reads the pipe and waits for it;
  GoogleTest    a GoogleTest program of two trivial cases (where libgtest.a is installed).

It then runs them and the program, supervised (as it starts by default) and unsupervised
(CASEWORK_SUPERVISE=0), each once a round in an order drawn for the round and each from a fresh
copy of its own, with the report on /dev/null. It prints the median wall time of each, its CPU
time and page faults (the process and its children), the median of each round's ratio to the
printer, and the two figures a start-up is held to:

  parent cost   the median of the rounds' supervised - unsupervised over the median of their
                fork+pipe - printer: what the supervising parent adds over what a bare parent adds;
  vs GoogleTest the median of the rounds' unsupervised / GoogleTest.

    python3 bench/startup/measure_startup.py build/release/crates/service/tests/github_ingest_tests

With --baseline an earlier build of the program joins each round, supervised and unsupervised,
and its figures are printed beside. With --also NAME=VALUE the program also runs with that
environment setting.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def one_run(command, env):
    """Wall seconds, CPU seconds and page faults of one run, its children included."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1)])
        _, _, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_minflt + usage.ru_majflt


def build(cxx, sources, output, work, libraries=()):
    """Builds a static program; the linker's warnings are shown only when it fails."""
    built = subprocess.run([cxx, "-O2", "-std=c++23", "-static", "-I", work, *sources, "-o",
                            output, *libraries], stderr=subprocess.PIPE, text=True, check=False)
    if built.returncode != 0:
        sys.stderr.write(built.stderr)
        raise subprocess.CalledProcessError(built.returncode, cxx)


def fresh_copy(program, work, name):
    """A copy of `program` in `work`, written in one way for every program: how a file came into
    the page cache (written by a linker, copied, read from disk) changes how many page faults its
    start takes, so every program measured runs from such a copy."""
    copy = os.path.join(work, name)
    shutil.copyfile(program, copy)
    shutil.copymode(program, copy)
    return copy


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the test program, run without arguments")
    parser.add_argument("--baseline", help="an earlier build of the program, run the same way")
    parser.add_argument("--runs", type=int, default=101, help="rounds (default 101)")
    parser.add_argument("--cxx", default="g++", help="compiler for the programs built here")
    parser.add_argument("--also", metavar="NAME=VALUE",
                        help="also run the program with this environment setting")
    parser.add_argument("--no-gtest", action="store_true", help="leave GoogleTest out")
    parser.add_argument("--seed", type=int, default=1, help="seed of the rounds' orders")
    args = parser.parse_args()

    report = subprocess.run([args.program], stdout=subprocess.PIPE, check=False).stdout
    plain = {k: v for k, v in os.environ.items() if k != "CASEWORK_SUPERVISE"}
    unsupervised = {**plain, "CASEWORK_SUPERVISE": "0"}
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "report.inc"), "w", encoding="ascii") as f:
            f.write('static const char kReport[] = "%s";\n'
                    % "".join("\\x%02x" % b for b in report))
        built = os.path.join(work, "built")
        os.mkdir(built)
        build(args.cxx, [os.path.join(HERE, "printer.cpp")], os.path.join(built, "printer"), work)
        build(args.cxx, [os.path.join(HERE, "fork_printer.cpp")],
              os.path.join(built, "fork_printer"), work)
        printer = fresh_copy(os.path.join(built, "printer"), work, "printer")
        forked = fresh_copy(os.path.join(built, "fork_printer"), work, "fork_printer")
        commands = [("printer", [printer], plain), ("fork+pipe", [forked], plain)]
        if not args.no_gtest:
            try:
                build(args.cxx, [os.path.join(HERE, "gtest_two.cpp")],
                      os.path.join(built, "gtest_two"), work, ["-lgtest", "-pthread"])
                gtest = fresh_copy(os.path.join(built, "gtest_two"), work, "gtest_two")
                commands.append(("GoogleTest", [gtest], plain))
            except subprocess.CalledProcessError:
                print("GoogleTest (libgtest.a) could not be linked: left out", file=sys.stderr)
        # A copy for each way a program runs: runs of one file share its
        # pages in the caches.
        commands += [("supervised", [fresh_copy(args.program, work, "supervised")], plain),
                     ("unsupervised", [fresh_copy(args.program, work, "unsupervised")],
                      unsupervised)]
        if args.baseline:
            commands += [("base sup.", [fresh_copy(args.baseline, work, "base_sup")], plain),
                         ("base unsup.", [fresh_copy(args.baseline, work, "base_unsup")],
                          unsupervised)]
        if args.also:
            name, _, value = args.also.partition("=")
            commands.append((args.also, [fresh_copy(args.program, work, "also")],
                             {**plain, name: value}))
        samples = {label: [] for label, _, _ in commands}
        # Each round runs every program once, in an order of its own: a program
        # started right after another runs faster or slower by as much as the
        # costs measured here (caches, the CPU it lands on), so no program may
        # always follow the same one.
        order = random.Random(args.seed)
        for _ in range(args.runs):
            for label, command, env in order.sample(commands, len(commands)):
                samples[label].append(one_run(command, env))

    wall = {label: [s[0] for s in runs] for label, runs in samples.items()}
    floor = wall["printer"]
    print(f"median of {args.runs} rounds, static -O2 programs, report to /dev/null")
    print(f"  {'':<14} {'wall':>9} {'x printer':>10} {'cpu':>9} {'faults':>7}")
    for label, _, _ in commands:
        ratio = statistics.median(t / f for t, f in zip(wall[label], floor))
        cpu = statistics.median(s[1] for s in samples[label])
        faults = statistics.median(s[2] for s in samples[label])
        print(f"  {label:<14} {statistics.median(wall[label]) * 1e3:6.3f} ms {ratio:9.2f}x "
              f"{cpu * 1e3:6.3f} ms {faults:7.0f}")

    def parent_cost(supervised, unsupervised_):
        bare = [f - p for f, p in zip(wall["fork+pipe"], floor)]
        added = [s - u for s, u in zip(wall[supervised], wall[unsupervised_])]
        print(f"  parent: +{statistics.median(added) * 1e3:.3f} ms, a bare parent "
              f"+{statistics.median(bare) * 1e3:.3f} ms; ratio of the medians "
              f"{statistics.median(added) / statistics.median(bare):.2f} (target <= 1.25)")

    def against_gtest(unsupervised_):
        if "GoogleTest" not in wall:
            return
        ratio = statistics.median(u / g for u, g in zip(wall[unsupervised_], wall["GoogleTest"]))
        print(f"  unsupervised / GoogleTest: {ratio:.2f} (target <= 1.00)")

    print("program:")
    parent_cost("supervised", "unsupervised")
    against_gtest("unsupervised")
    if args.baseline:
        print("baseline:")
        parent_cost("base sup.", "base unsup.")
        against_gtest("base unsup.")
    return 0


if __name__ == "__main__":
    sys.exit(main())

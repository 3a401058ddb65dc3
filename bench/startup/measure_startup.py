#!/usr/bin/env python3
"""Start-up cost of a test program against a static program that only prints the same report.

Runs the program once to take its report, builds a static C++ program that writes exactly that
text (the floor), then runs them in turn, round by round, and prints the median wall time of each,
the median of each round's ratio to the floor, and with --baseline the same for an earlier build
of the program, run in the same rounds.

    python3 bench/startup/measure_startup.py build/release/crates/service/tests/github_ingest_tests

With --also NAME=VALUE the program also runs with that environment setting, alternating with
the other two, and the difference of the two program medians is printed (e.g. the cost of the
supervising parent: --also CASEWORK_SUPERVISE=0).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=False, env=env)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the test program, run without arguments")
    parser.add_argument("--baseline", help="an earlier build of the program, run the same way")
    parser.add_argument("--runs", type=int, default=101, help="rounds (default 101)")
    parser.add_argument("--cxx", default="g++", help="compiler for the printing program")
    parser.add_argument("--also", metavar="NAME=VALUE",
                        help="also run the program with this environment setting")
    args = parser.parse_args()

    report = subprocess.run([args.program], stdout=subprocess.PIPE, check=False).stdout
    literal = "".join("\\x%02x" % b for b in report)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "printer.cpp")
        printer = os.path.join(work, "printer")
        with open(source, "w", encoding="ascii") as f:
            f.write("#include <iostream>\nint main() {\n  std::cout.write(\"%s\", %d);\n"
                    "  std::cout.flush();\n}\n" % (literal, len(report)))
        subprocess.run([args.cxx, "-O2", "-std=c++23", "-static", source, "-o", printer],
                       check=True)
        programs = [("program", args.program, None)]
        if args.baseline:
            programs.append(("baseline", args.baseline, None))
        if args.also:
            name, _, value = args.also.partition("=")
            programs.append((args.also, args.program, {**os.environ, name: value}))
        samples = {label: [] for label, _, _ in programs}
        floor = []
        for _ in range(args.runs):
            floor.append(one_run([printer]))
            for label, path, env in programs:
                samples[label].append(one_run([path], env))
    print(f"median of {args.runs} rounds; the floor is a static program printing the same report")
    print(f"  {'printer':<9} {statistics.median(floor) * 1e3:7.3f} ms   (the floor)")
    for label, _, _ in programs:
        ratio = statistics.median(t / f for t, f in zip(samples[label], floor))
        print(f"  {label:<9} {statistics.median(samples[label]) * 1e3:7.3f} ms   "
              f"{ratio:5.2f}x the floor")
    if args.also:
        more = statistics.median(samples["program"]) - statistics.median(samples[args.also])
        print(f"  the program without {args.also} takes {more * 1e3:+.3f} ms more")
    return 0


if __name__ == "__main__":
    sys.exit(main())

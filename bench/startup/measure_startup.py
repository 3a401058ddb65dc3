#!/usr/bin/env python3
"""Start-up cost of a test program against a static program that only prints the same report.

Runs the program once to take its report, builds a static C++ program that writes exactly that
text (the floor), then runs them in turn, round by round, and prints the median wall time of each,
the median of each round's ratio to the floor, and with --baseline the same for an earlier build
of the program, run in the same rounds.

    python3 bench/startup/measure_startup.py build/release/crates/service/tests/github_ingest_tests
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def one_run(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the test program, run without arguments")
    parser.add_argument("--baseline", help="an earlier build of the program, run the same way")
    parser.add_argument("--runs", type=int, default=101, help="rounds (default 101)")
    parser.add_argument("--cxx", default="g++", help="compiler for the printing program")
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
        programs = [("program", args.program)]
        if args.baseline:
            programs.append(("baseline", args.baseline))
        samples = {label: [] for label, _ in programs}
        floor = []
        for _ in range(args.runs):
            floor.append(one_run([printer]))
            for label, path in programs:
                samples[label].append(one_run([path]))
    print(f"median of {args.runs} rounds; the floor is a static program printing the same report")
    print(f"  {'printer':<9} {statistics.median(floor) * 1e3:7.3f} ms   (the floor)")
    for label, _ in programs:
        ratio = statistics.median(t / f for t, f in zip(samples[label], floor))
        print(f"  {label:<9} {statistics.median(samples[label]) * 1e3:7.3f} ms   "
              f"{ratio:5.2f}x the floor")
    return 0


if __name__ == "__main__":
    sys.exit(main())

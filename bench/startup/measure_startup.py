#!/usr/bin/env python3
"""Start-up cost of a test program against a static program that only prints the same report.

Runs the program once to take its report, builds a static C++ program that writes exactly that
text, then runs the two side by side (alternating) and prints the median wall time of each and
their ratio.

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


def median_times(commands, runs, envs=None):
    envs = envs or [None] * len(commands)
    samples = [[] for _ in commands]
    for _ in range(runs):
        for i, command in enumerate(commands):
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, check=False, env=envs[i])
            samples[i].append(time.perf_counter() - start)
    return [statistics.median(s) for s in samples]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the test program, run without arguments")
    parser.add_argument("--runs", type=int, default=41, help="runs of each program (default 41)")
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
        commands = [[args.program], [printer]]
        envs = [None, None]
        if args.also:
            name, _, value = args.also.partition("=")
            commands.append([args.program])
            envs.append({**os.environ, name: value})
        medians = median_times(commands, args.runs, envs)
    program, baseline = medians[0], medians[1]
    print(f"program median {program * 1e3:.2f} ms, printer median {baseline * 1e3:.2f} ms, "
          f"ratio {program / baseline:.2f} ({args.runs} runs each)")
    if args.also:
        other = medians[2]
        print(f"with {args.also}: median {other * 1e3:.2f} ms, ratio {other / baseline:.2f}; "
              f"program without it takes {(program - other) * 1e3:+.3f} ms more")
    return 0


if __name__ == "__main__":
    sys.exit(main())

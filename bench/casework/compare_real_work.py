#!/usr/bin/env python3
"""Serial cases that do real work: casework beside GoogleTest and beside the floor.

Runs casework_real_work, real_work_gtest and real_work_floor (all built under bench/casework) in
turn, round by round, for each set of cases (1,000 that sleep 1 ms, 1,000 that compute for
0.1 ms, 80 that each make 2,000 allocations of 16 B to 4 KiB, 80 that fill buffers of 192 KiB to
1 MiB, 400 mixed ones), with the report on /dev/null. For each program it prints the median
time, the median of the per-round ratios to GoogleTest and to the floor (the same cases called
one after another in a plain loop, no harness), and casework's time per case over GoogleTest's
(the median of the per-round differences). With --baseline a second casework program (an
earlier build) joins each round; --threads N runs the casework programs with N workers instead
of one. Pin it to a few CPUs for steadier figures:

    taskset -c 0-3 python3 bench/casework/compare_real_work.py build/release/bench/casework
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

SETS = {"sleep": 1000, "compute": 1000, "alloc": 80, "large": 80, "mixed": 400}


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench_dir", help="the directory holding the three programs")
    parser.add_argument("--rounds", type=int, default=9, help="rounds (default 9)")
    parser.add_argument("--baseline", help="an earlier casework_real_work to compare with")
    parser.add_argument("--threads", type=int, default=1,
                        help="workers of the casework programs (default 1: serial)")
    parser.add_argument("--work", choices=list(SETS), action="append",
                        help="the set of cases (default all)")
    args = parser.parse_args()

    casework = os.path.join(args.bench_dir, "casework_real_work")
    gtest = os.path.join(args.bench_dir, "real_work_gtest")
    floor = os.path.join(args.bench_dir, "real_work_floor")
    programs = [("casework", casework)]
    if args.baseline:
        programs.append(("baseline", args.baseline))
    if not os.path.exists(gtest):
        print(f"{gtest} is not built: GoogleTest (libgtest-dev) is needed for the comparison",
              file=sys.stderr)
        return 1
    for work in args.work or list(SETS):
        cases = SETS[work]
        commands = [(label, [path, work, "--test-threads", str(args.threads)])
                    for label, path in programs]
        commands.append(("GoogleTest", [gtest, work]))
        commands.append(("floor", [floor, work]))
        samples = {label: [] for label, _ in commands}
        for _ in range(args.rounds):
            for label, command in commands:
                samples[label].append(timed(command))
        mode = "serial" if args.threads == 1 else f"{args.threads} workers"
        print(f"{cases} cases, work {work}, casework {mode}, median of {args.rounds} rounds:")
        reference = samples["GoogleTest"]
        for label, _ in commands:
            median = statistics.median(samples[label])
            to_gtest = statistics.median(a / b for a, b in zip(samples[label], reference))
            to_floor = statistics.median(a / b for a, b in zip(samples[label], samples["floor"]))
            line = (f"  {label:<10} {median * 1e3:9.1f} ms  {median / cases * 1e6:8.1f} us/case"
                    f"  {to_gtest:5.2f}x GoogleTest  {to_floor:5.2f}x the floor")
            if label not in ("GoogleTest", "floor"):
                over = statistics.median(a - b for a, b in zip(samples[label], reference))
                line += f"  {over / cases * 1e6:+7.1f} us/case over GoogleTest"
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())

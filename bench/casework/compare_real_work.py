#!/usr/bin/env python3
"""Serial cases that do real work: casework's cost per case over GoogleTest's.

Runs casework_real_work and real_work_gtest (both built under bench/casework) in turn, round by
round, for each kind of work (1 ms sleep, 0.1 ms compute), with the report on /dev/null, and
prints the medians and casework's time per case over GoogleTest's (the median of the per-round
differences). With --baseline a second casework program (an earlier build) joins each round.

    python3 bench/casework/compare_real_work.py build/release/bench/casework
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

CASES = 1000


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench_dir", help="the directory holding both programs")
    parser.add_argument("--rounds", type=int, default=9, help="rounds (default 9)")
    parser.add_argument("--baseline", help="an earlier casework_real_work to compare with")
    parser.add_argument("--work", choices=["sleep", "compute"], action="append",
                        help="the kind of work (default both)")
    args = parser.parse_args()

    casework = os.path.join(args.bench_dir, "casework_real_work")
    gtest = os.path.join(args.bench_dir, "real_work_gtest")
    programs = [("casework", casework)]
    if args.baseline:
        programs.append(("baseline", args.baseline))
    if not os.path.exists(gtest):
        print(f"{gtest} is not built: GoogleTest (libgtest-dev) is needed for the comparison",
              file=sys.stderr)
        return 1
    for work in args.work or ["sleep", "compute"]:
        commands = [(label, [path, work, "--test-threads", "1"]) for label, path in programs]
        commands.append(("GoogleTest", [gtest, work]))
        samples = {label: [] for label, _ in commands}
        for _ in range(args.rounds):
            for label, command in commands:
                samples[label].append(timed(command))
        print(f"{CASES} serial cases, work {work}, median of {args.rounds} rounds:")
        reference = samples["GoogleTest"]
        for label, _ in commands:
            median = statistics.median(samples[label])
            line = f"  {label:<10} {median * 1e3:9.1f} ms  {median / CASES * 1e6:8.1f} us/case"
            if label != "GoogleTest":
                over = statistics.median(a - b for a, b in zip(samples[label], reference))
                line += f"  {over / CASES * 1e6:+7.1f} us/case over GoogleTest"
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Two builds of casework_overhead_bench side by side: one round of each in turn.

Each round runs every program once with one round of its own (floor and configurations), so the
programs alternate; prints, per configuration, the median time per case, the median ratio to the
floor of the same round, and the median ratio of the first program to each other one.

    python3 bench/casework/compare_overhead.py --rounds 9 NEW_BENCH OLD_BENCH
"""
import argparse
import re
import statistics
import subprocess
import sys

LINE = re.compile(r"^\s+(.+?)\s+(?:whole run\s+\S+ s\s+)?per case\s+(\S+) us\s*(?:(\S+)x the floor)?")


def one_round(program):
    out = subprocess.run([program, "1"], stdout=subprocess.PIPE, check=True, text=True).stdout
    figures = {}
    for line in out.splitlines():
        match = LINE.match(line)
        if match:
            figures[match.group(1)] = (float(match.group(2)),
                                       float(match.group(3)) if match.group(3) else None)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("programs", nargs="+", help="casework_overhead_bench builds; the first is new")
    parser.add_argument("--rounds", type=int, default=9, help="rounds (default 9)")
    args = parser.parse_args()

    samples = [[] for _ in args.programs]
    for _ in range(args.rounds):
        for i, program in enumerate(args.programs):
            samples[i].append(one_round(program))
    labels = list(samples[0][0])
    print(f"median of {args.rounds} alternating rounds")
    for label in labels:
        print(f"  {label}")
        for i, program in enumerate(args.programs):
            per_case = statistics.median(r[label][0] for r in samples[i])
            line = f"    {program:<48} {per_case:8.2f} us/case"
            if samples[i][0][label][1] is not None:
                line += f"  {statistics.median(r[label][1] for r in samples[i]):5.2f}x the floor"
            if i > 0:
                ratio = statistics.median(a[label][0] / b[label][0]
                                          for a, b in zip(samples[0], samples[i]))
                line += f"  first/this {ratio:5.2f}"
            print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())

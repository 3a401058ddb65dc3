#!/usr/bin/env python3
"""Cases that do real work: casework beside GoogleTest and beside the floors.

Runs casework_real_work, real_work_gtest and real_work_floor (all built under bench/casework) in
turn, round by round, for each set of cases (1,000 that sleep 1 ms, 1,000 that compute for
0.1 ms, 80 that each make 2,000 allocations of 16 B to 4 KiB, 80 that fill buffers of 192 KiB to
1 MiB, 400 mixed ones), with the report on /dev/null. The floor is the same cases called one
after another in a plain loop, no harness; "thread/case" is that loop with each case on a fresh
std::thread of its own; "held thread" keeps the allocator and the CPUs as casework does besides
(each thread starts on the main thread's CPU and takes every CPU back before its case), the least
a harness that gives each case a thread of its own can cost.

For each program it prints the median time with the fastest and slowest round, the median of the
per-round ratios to GoogleTest, to the floor and to a held thread per case, and, for casework, its
time per case over GoogleTest's (the median of the per-round differences). With --baseline a second
casework program (an earlier build) joins each round. --threads N runs the casework programs with
N workers instead of one; --threads default lets them choose (the CPUs the process may use). A
run with workers is also set beside its own floor: GoogleTest's serial time divided by the CPUs
the process may use (the affinity mask and the cgroup's CPU quota), round by round. Pin it to a
few CPUs for steadier figures:

    taskset -c 0-3 python3 bench/casework/compare_real_work.py build/release/bench/casework
"""
import argparse
import math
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


def cgroup_quota_cpus():
    """The CPUs that the CPU quotas of this process's cgroup and its parents allow (v2), or None."""
    try:
        with open("/proc/self/cgroup", encoding="utf-8") as lines:
            path = next((line.split(":", 2)[2].strip() for line in lines
                         if line.startswith("0::")), None)
    except OSError:
        return None
    least = None
    while path is not None:
        try:
            with open(os.path.join("/sys/fs/cgroup", path.lstrip("/"), "cpu.max"),
                      encoding="utf-8") as limit:
                quota, period = limit.read().split()
            if quota != "max":
                cpus = max(1, math.ceil(int(quota) / int(period)))
                least = cpus if least is None else min(least, cpus)
        except (OSError, ValueError):
            pass
        path = None if path in ("", "/") else os.path.dirname(path)
    return least


def usable_cpus():
    cpus = len(os.sched_getaffinity(0))
    quota = cgroup_quota_cpus()
    return min(cpus, quota) if quota else cpus


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench_dir", help="the directory holding the three programs")
    parser.add_argument("--rounds", type=int, default=9, help="rounds (default 9)")
    parser.add_argument("--baseline", help="an earlier casework_real_work to compare with")
    parser.add_argument("--threads", default="1",
                        help="workers of the casework programs: a number (default 1: serial) "
                             "or 'default' (the worker count they choose)")
    parser.add_argument("--work", choices=list(SETS), action="append",
                        help="the set of cases (default all)")
    args = parser.parse_args()
    if args.threads != "default" and (not args.threads.isdigit() or int(args.threads) < 1):
        parser.error("--threads takes a number of at least 1 or 'default'")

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
    workers = [] if args.threads == "default" else ["--test-threads", args.threads]
    serial = args.threads == "1"
    cpus = usable_cpus()
    for work in args.work or list(SETS):
        cases = SETS[work]
        commands = [(label, [path, work] + workers) for label, path in programs]
        commands.append(("GoogleTest", [gtest, work]))
        commands.append(("floor", [floor, work]))
        commands.append(("thread/case", [floor, work, "--thread"]))
        commands.append(("held thread", [floor, work, "--held-thread"]))
        samples = {label: [] for label, _ in commands}
        for _ in range(args.rounds):
            for label, command in commands:
                samples[label].append(timed(command))
        if serial:
            mode = "serial"
        elif workers:
            mode = f"with {args.threads} workers"
        else:
            mode = "with its default worker count"
        print(f"{cases} cases, work {work}, casework {mode}, median of {args.rounds} rounds"
              f" (fastest-slowest):")
        reference = samples["GoogleTest"]
        parallel_floor = [t / cpus for t in reference]
        for label, _ in commands:
            times = samples[label]
            median = statistics.median(times)

            def ratio(to):
                return statistics.median(a / b for a, b in zip(times, to))

            line = (f"  {label:<11} {median * 1e3:8.1f} ms ({min(times) * 1e3:.1f}-"
                    f"{max(times) * 1e3:.1f})  {median / cases * 1e6:7.1f} us/case"
                    f"  {ratio(reference):5.2f}x GoogleTest  {ratio(samples['floor']):5.2f}x the"
                    f" floor  {ratio(samples['held thread']):5.2f}x a held thread")
            if label in ("casework", "baseline"):
                if serial:
                    over = statistics.median(a - b for a, b in zip(times, reference))
                    line += f"  {over / cases * 1e6:+7.1f} us/case over GoogleTest"
                else:
                    line += f"  {ratio(parallel_floor):5.2f}x the parallel floor"
            print(line)
        if not serial:
            print(f"  the parallel floor: GoogleTest / {cpus} CPUs ="
                  f" {statistics.median(parallel_floor) * 1e3:.1f} ms"
                  f" ({1 / cpus:.2f}x GoogleTest)")
    return 0


if __name__ == "__main__":
    sys.exit(main())

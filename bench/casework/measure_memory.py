#!/usr/bin/env python3
"""The peak memory of the supervising parent and of its child, beside the same run in one process
(CASEWORK_SUPERVISE=0).

Runs casework_output_heavy (2,000 failing or passing cases with 100 KB of output each) with the
report on /dev/null; the process that ends the run tells, as it exits, its own peak resident size
and its parent's (the supervising parent waits for its child's end). Prints the medians over the
rounds, which alternate supervised and unsupervised runs.

    python3 bench/casework/measure_memory.py --rounds 3 \\
        build/release/bench/casework/casework_output_heavy -- fail --test-threads=1
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile


def one_run(command, supervise):
    """(peak kB of the parent or None, peak kB of the process that ran the cases, status)."""
    with tempfile.TemporaryDirectory() as work:
        told = os.path.join(work, "peaks")
        env = dict(os.environ, MEASURE_MEMORY_FILE=told)
        if not supervise:
            env["CASEWORK_SUPERVISE"] = "0"
        proc = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=env)
        status = proc.wait()
        with open(told) as f:
            pid, parent, own, parents = (int(n) for n in f.read().split())
    del pid
    if parent == proc.pid:
        return parents, own, status
    return None, own, status


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="casework_output_heavy")
    parser.add_argument("args", nargs=argparse.REMAINDER, help="its arguments (after --)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds (default 3)")
    args = parser.parse_args()
    command = [args.program] + [a for a in args.args[:1] if a != "--"] + args.args[1:]
    supervised = []
    alone = []
    for _ in range(args.rounds):
        supervised.append(one_run(command, True))
        alone.append(one_run(command, False))
    mb = lambda kb: kb / 1024
    print(f"median of {args.rounds} rounds, exit status {supervised[0][2]}")
    parents = [r[0] for r in supervised if r[0] is not None]
    child = statistics.median(r[1] for r in supervised)
    if parents:
        parent = statistics.median(parents)
        print(f"  the parent          {mb(parent):8.1f} MB   parent/child {parent / child:5.2f}")
    else:
        print("  the parent          (none: the run had no supervising parent)")
    print(f"  its child           {mb(child):8.1f} MB")
    print(f"  one process alone   {mb(statistics.median(r[1] for r in alone)):8.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())

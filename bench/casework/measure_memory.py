#!/usr/bin/env python3
"""The peak memory of each process of a run: the supervising parent and the children that ran
the cases, beside the same run in one process (CASEWORK_SUPERVISE=0).

Runs the program (casework_output_heavy: 2,000 failing or passing cases with 100 KB of output
each) with the report on /dev/null, collects every process of the run (this script adopts the
children that outlive the parent) and prints each one's peak resident size, as the kernel counts
it, median over the rounds.

    python3 bench/casework/measure_memory.py --rounds 3 \\
        build/release/bench/casework/casework_output_heavy -- fail --test-threads=1
"""
import argparse
import ctypes
import os
import statistics
import sys

PR_SET_CHILD_SUBREAPER = 36


def one_run(command, supervise):
    """Peak resident kilobytes of the parent and of the largest other process."""
    env = dict(os.environ)
    if not supervise:
        env["CASEWORK_SUPERVISE"] = "0"
    null = os.open(os.devnull, os.O_WRONLY)
    pid = os.fork()
    if pid == 0:
        os.dup2(null, 1)
        os.dup2(null, 2)
        os.execve(command[0], command, env)
    os.close(null)
    parent = None
    others = []
    while True:
        try:
            got, status, usage = os.wait4(-1, 0)
        except ChildProcessError:
            break
        if got == pid:
            parent = usage.ru_maxrss
            code = os.waitstatus_to_exitcode(status)
        else:
            others.append(usage.ru_maxrss)
    return parent, max(others, default=None), code


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the program to run")
    parser.add_argument("args", nargs=argparse.REMAINDER, help="its arguments (after --)")
    parser.add_argument("--rounds", type=int, default=3, help="rounds (default 3)")
    args = parser.parse_args()
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot adopt the run's processes", file=sys.stderr)
        return 1
    command = [args.program] + [a for a in args.args[:1] if a != "--"] + args.args[1:]
    supervised = []
    alone = []
    for _ in range(args.rounds):
        supervised.append(one_run(command, True))
        alone.append(one_run(command, False))
    mb = lambda kb: kb / 1024
    parent = statistics.median(r[0] for r in supervised)
    child = statistics.median(r[1] for r in supervised if r[1] is not None) \
        if any(r[1] is not None for r in supervised) else None
    one = statistics.median(r[0] for r in alone)
    print(f"median of {args.rounds} rounds, exit status {supervised[0][2]}")
    print(f"  the parent          {mb(parent):8.1f} MB")
    if child is not None:
        print(f"  its child           {mb(child):8.1f} MB   parent/child {parent / child:5.2f}")
    print(f"  one process alone   {mb(one):8.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())

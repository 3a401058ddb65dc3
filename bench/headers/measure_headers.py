#!/usr/bin/env python3
"""Compile time of a suite file that includes casework's header, beside a file with only <string>.

Writes one small source file per header set (casework's one header with one case, <string> alone,
and the peers' headers with one case each where they are installed), compiles them alternating
with `-c` at each optimisation level, and prints the median of each beside the <string> floor.

    python3 bench/headers/measure_headers.py              # from the workspace root
    python3 bench/headers/measure_headers.py --runs 15 --opt O0 --include crates/casework/include
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_INCLUDE = os.path.normpath(os.path.join(HERE, "..", "..", "crates", "casework", "include"))

# name, header that must be found, source text
SOURCES = [
    ("<string> only", None, "#include <string>\nstd::string one_text() { return \"x\"; }\n"),
    ("casework", "casework/casework.hpp",
     "#include <casework/casework.hpp>\nTC(one_case) { casework::eq(1 + 1, 2); }\n"),
    ("GoogleTest", "gtest/gtest.h",
     "#include <gtest/gtest.h>\nTEST(one, one_case) { EXPECT_EQ(1 + 1, 2); }\n"),
    ("Catch2", "catch2/catch_test_macros.hpp",
     "#include <catch2/catch_test_macros.hpp>\nTEST_CASE(\"one_case\") { REQUIRE(1 + 1 == 2); }\n"),
    ("Catch2 v2", "catch2/catch.hpp",
     "#include <catch2/catch.hpp>\nTEST_CASE(\"one_case\") { REQUIRE(1 + 1 == 2); }\n"),
    ("doctest", "doctest/doctest.h",
     "#include <doctest/doctest.h>\nTEST_CASE(\"one_case\") { CHECK(1 + 1 == 2); }\n"),
]


def header_found(cxx, std, includes, header):
    if header is None:
        return True
    probe = subprocess.run([cxx, f"-std={std}", *includes, "-fsyntax-only", "-x", "c++", "-"],
                           input=f"#include <{header}>\n", text=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return probe.returncode == 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=11, help="compiles of each file (default 11)")
    parser.add_argument("--cxx", default="g++")
    parser.add_argument("--std", default="c++23")
    parser.add_argument("--opt", action="append", help="optimisation levels (default O0 and O2)")
    parser.add_argument("--include", default=DEFAULT_INCLUDE,
                        help="casework's include directory (default: this workspace's)")
    args = parser.parse_args()
    levels = args.opt or ["O0", "O2"]
    includes = [f"-I{args.include}"]

    with tempfile.TemporaryDirectory() as work:
        files = []
        for name, header, text in SOURCES:
            if not header_found(args.cxx, args.std, includes, header):
                print(f"{name}: {header} not found, left out")
                continue
            path = os.path.join(work, f"{len(files)}.cpp")
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
            files.append((name, path))
        failed = False
        for level in levels:
            samples = [[] for _ in files]
            for _ in range(args.runs):
                for i, (_, path) in enumerate(files):
                    command = [args.cxx, f"-std={args.std}", f"-{level}", *includes, "-c", path,
                               "-o", os.path.join(work, f"{i}.o")]
                    start = time.perf_counter()
                    result = subprocess.run(command, check=False)
                    samples[i].append(time.perf_counter() - start)
                    failed = failed or result.returncode != 0
            floor = statistics.median(samples[0])
            print(f"-{level}, median of {args.runs} alternating compiles:")
            for (name, _), s in zip(files, samples):
                median = statistics.median(s)
                print(f"  {name:<14} {median:7.3f} s  {median / floor:5.2f}x the <string> floor")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

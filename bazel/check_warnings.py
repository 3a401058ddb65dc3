#!/usr/bin/env python3
"""Checks that the Bazel build compiles with the CMake build's warning set.

Reads the options of every compile command of the CMake build (its
compile_commands.json) for the sources that take the workspace's warning set
(casework's library and unit tests, the ingest module and its tests, the check
suite), and fails unless each passes the language level (LANGUAGE) and, in
this order, the warnings that bazel/copts.bzl gives the Bazel build for the
same compiler: WARNINGS, GCC_BEFORE_13_WARNINGS where the compiler is GCC
older than 13, and -Werror where the CMake build treats warnings as errors
(Bazel's always does). Bazel learns the compiler from bazel/cxx_compiler.bzl;
the Bazel target //bazel:cxx_compiler_check fails to build where it learnt
wrong.

    python3 bazel/check_warnings.py COPTS_BZL COMPILE_COMMANDS_JSON
        COMPILER_ID COMPILER_VERSION WERROR(ON|OFF)
"""

from __future__ import annotations

import ast
import json
import shlex
import sys
from pathlib import Path

# Sources built with the warning set (casework's header checks and its consumer
# test build under other settings on purpose).
CHECKED = ("crates/casework/src/", "crates/casework/tests/unit/",
           "crates/service/src/sync/github_ingest/", "crates/service/tests/")


def bazel_lists(copts_bzl: Path) -> dict[str, list[str]]:
    """The string lists that copts.bzl assigns at top level, by name."""
    lists = {}
    for node in ast.parse(copts_bzl.read_text(), str(copts_bzl)).body:
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.List):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    lists[target.id] = ast.literal_eval(node.value)
    return lists


def options_of(entry: dict) -> list[str]:
    """The language level and warning options of one compile command."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return [w for w in words
            if w.startswith("-std=") or (w.startswith("-W") and not w.startswith(("-Wl,", "-Wa,", "-Wp,")))]


def main(argv: list[str]) -> int:
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    copts_bzl, commands, compiler_id, compiler_version, werror = argv[1:]
    lists = bazel_lists(Path(copts_bzl))
    gcc_before_13 = compiler_id == "GNU" and int(compiler_version.split(".")[0]) < 13
    expected = (lists["LANGUAGE"] + lists["WARNINGS"] +
                (lists["GCC_BEFORE_13_WARNINGS"] if gcc_before_13 else []) +
                (["-Werror"] if werror.upper() in ("ON", "1", "TRUE", "YES") else []))
    root = Path(copts_bzl).resolve().parent.parent
    checked = 0
    wrong = []
    for entry in json.loads(Path(commands).read_text()):
        source = Path(entry["directory"], entry["file"]).resolve()
        try:
            relative = source.relative_to(root).as_posix()
        except ValueError:
            continue
        if not relative.startswith(CHECKED):
            continue
        checked += 1
        options = options_of(entry)
        # The language level's place among the options is CMake's choice.
        options.sort(key=lambda option: not option.startswith("-std="))
        if options != expected:
            wrong.append(f"{relative}: {' '.join(options)}")
    if checked == 0:
        print(f"check_warnings: no compile command in {commands} for {', '.join(CHECKED)}",
              file=sys.stderr)
        return 1
    if wrong:
        print(f"check_warnings: bazel/copts.bzl gives {' '.join(expected)} for "
              f"{compiler_id} {compiler_version}; the CMake build compiles", file=sys.stderr)
        for line in wrong:
            print(f"  {line}", file=sys.stderr)
        return 1
    print(f"check_warnings: {checked} CMake compile commands pass {' '.join(expected)}, "
          "as the Bazel build does")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

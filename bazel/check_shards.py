#!/usr/bin/env python3
"""Checks the sharded tests of the last `bazel test //...` in this workspace.

For every cc_test with shard_count of 2 or more: Bazel kept a test.xml of
ours for each shard (bazel-testlogs/<package>/<name>/shard_K_of_N/test.xml),
each reads back as a JUnit document (schema-valid, counts matching the
elements, no failure); the shards ran pairwise disjoint parts of the suite
whose union is the suite's whole listing (the program's `--list` with the
target's arguments), split by position in name order modulo the shard count.

    python3 bazel/check_shards.py [--schema crates/casework/tests/e2e/schemas/junit-10.xsd]
                                  [--bazel "bazel --output_user_root=DIR"]

Run from the workspace root after the test run, with the same Bazel startup
options (--bazel) as the run.
"""

from __future__ import annotations

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

ENGINE_SETTINGS = ("TEST_", "XML_OUTPUT_FILE", "TESTBRIDGE_", "CASEWORK_")


def sharded_tests(bazel: list[str]) -> list[tuple[str, int, list[str]]]:
    """(label, shard count, args) of every test target with 2 or more shards."""
    out = subprocess.run(bazel + ["query", "--output=xml", "tests(//...)"], check=True,
                         capture_output=True, text=True).stdout
    found = []
    for rule in ET.fromstring(out).iter("rule"):
        shards = 0
        args: list[str] = []
        for child in rule:
            if child.tag == "int" and child.get("name") == "shard_count":
                shards = int(child.get("value", "0"))
            if child.tag == "list" and child.get("name") == "args":
                args = [s.get("value", "") for s in child.iter("string")]
        if shards >= 2:
            found.append((rule.get("name", ""), shards, args))
    return found


def package_and_name(label: str) -> tuple[str, str]:
    package, name = label.lstrip("/").split(":", 1)
    return package, name


def listing(program: Path, args: list[str]) -> list[str]:
    """The suite's whole selection, in the program's own words."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(ENGINE_SETTINGS)}
    out = subprocess.run([str(program), "--list", "--format", "terse", *args], check=True,
                         capture_output=True, env=env).stdout.decode()
    names = []
    for line in out.splitlines():
        if not line:
            break
        name, _, kind = line.rpartition(": ")
        if kind != "test":
            raise AssertionError(f"unexpected listing line {line!r}")
        names.append(name)
    return names


def read_shard(path: Path, schema: Path | None, suite: str) -> list[str]:
    """The case names of one shard's report, after checking the document."""
    if not path.is_file():
        raise AssertionError(f"{path}: Bazel kept no test.xml for this shard")
    if schema is not None and shutil.which("xmllint"):
        subprocess.run(["xmllint", "--noout", "--schema", str(schema), str(path)], check=True,
                       capture_output=True)
    root = ET.parse(path).getroot()
    if root.tag != "testsuites" or root.get("name") != suite:
        raise AssertionError(f"{path}: not our report of {suite} (root {root.tag} "
                             f"name={root.get('name')!r})")
    suites = root.findall("testsuite")
    if len(suites) != 1 or suites[0].get("name") != suite:
        raise AssertionError(f"{path}: expected one testsuite named {suite}")
    cases = suites[0].findall("testcase")
    failures = sum(len(c.findall("failure")) for c in cases)
    skipped = sum(len(c.findall("skipped")) for c in cases)
    counts = {"tests": len(cases), "failures": failures, "skipped": skipped, "errors": 0}
    for key, value in counts.items():
        if suites[0].get(key) != str(value):
            raise AssertionError(f"{path}: {key}={suites[0].get(key)} but {value} elements")
    if failures:
        raise AssertionError(f"{path}: {failures} failed cases")
    return [c.get("name", "") for c in cases]


def check(label: str, shards: int, args: list[str], schema: Path | None) -> str:
    package, name = package_and_name(label)
    logs = Path("bazel-testlogs") / package / name
    kept = sorted(p.name for p in logs.iterdir() if p.name.startswith("shard_"))
    expected_dirs = sorted(f"shard_{k}_of_{shards}" for k in range(1, shards + 1))
    if kept != expected_dirs:
        raise AssertionError(f"{label}: shard folders {kept}, expected {expected_dirs}")
    whole = listing(Path("bazel-bin") / package / name, args)
    by_name = sorted(whole, key=lambda n: n.encode())
    seen: dict[str, int] = {}
    for k in range(1, shards + 1):
        names = read_shard(logs / f"shard_{k}_of_{shards}" / "test.xml", schema, name)
        for n in names:
            if n in seen:
                raise AssertionError(f"{label}: {n} ran in shard {seen[n]} and shard {k}")
            seen[n] = k
        want = by_name[k - 1::shards]
        if sorted(names, key=lambda n: n.encode()) != want:
            raise AssertionError(f"{label}: shard {k} ran {sorted(names)}, expected {want}")
    missing = sorted(set(whole) - set(seen))
    if missing or len(seen) != len(whole):
        raise AssertionError(f"{label}: cases in no shard: {missing}")
    sizes = [sum(1 for v in seen.values() if v == k) for k in range(1, shards + 1)]
    return f"{label}: {len(whole)} cases in {shards} shards of {sizes}, disjoint and complete"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--schema", type=Path, default=None,
                        help="JUnit schema that every test.xml must satisfy (with xmllint)")
    parser.add_argument("--bazel", default="bazel",
                        help="the Bazel command with the startup options of the test run")
    options = parser.parse_args()
    tests = sharded_tests(shlex.split(options.bazel))
    if not tests:
        print("error: no test target has a shard_count of 2 or more", file=sys.stderr)
        return 1
    failed = 0
    for label, shards, args in tests:
        try:
            print(check(label, shards, args, options.schema))
        except (AssertionError, subprocess.CalledProcessError, OSError) as error:
            failed += 1
            print(f"FAILED {label}: {error}", file=sys.stderr)
    print(f"{len(tests) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

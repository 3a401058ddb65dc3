#!/usr/bin/env python3
"""Reads a JUnit report file with junitparser (Debian's python3-junitparser) and
prints what it read as one JSON object, for run_e2e.py:

    python3 junit_reader.py REPORT.xml

{"suites": [{"name", "tests", "failures", "errors", "skipped", "time",
             "timestamp", "hostname",
             "cases": [{"name", "classname", "time", "system_out",
                        "results": [{"kind", "message", "type", "text"}]}]}]}
"""

import json
import sys

import junitparser


def main() -> None:
    xml = junitparser.JUnitXml.fromfile(sys.argv[1])
    suites = []
    for suite in xml:
        cases = []
        for case in suite:
            cases.append({
                "name": case.name,
                "classname": case.classname,
                "time": case.time,
                "system_out": case.system_out,
                "results": [{"kind": type(r).__name__, "message": r.message, "type": r.type,
                             "text": r.text} for r in case.result],
            })
        suites.append({"name": suite.name, "tests": suite.tests, "failures": suite.failures,
                       "errors": suite.errors, "skipped": suite.skipped, "time": suite.time,
                       "timestamp": suite.timestamp, "hostname": suite.hostname,
                       "cases": cases})
    json.dump({"suites": suites}, sys.stdout)


if __name__ == "__main__":
    main()

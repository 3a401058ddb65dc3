#!/usr/bin/env python3
"""Rewrites every golden file of the end-to-end tests from a built fixture.

    python3 regenerate_golden.py --exe build/<dir>/crates/casework/tests/e2e/casework_fixture

The HTML report's golden page comes from casework_fixture_html beside it.

Run it with a Linux build only (the golden files hold the Linux bytes; the
tests put in the Windows values themselves), then read every changed file
before committing it: a golden file that records a harness fault is a fault.
"""

import argparse
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

# pylint: disable=wrong-import-position
from casework_e2e.golden import (  # noqa: E402
    GOLDEN_DIR, HTML_ARGS, HTML_ENV, HTML_GOLDEN, REPORT_SCENARIOS, SCENARIOS, golden_form,
    golden_paths, report_golden_path, run_html, run_report_scenario, run_scenario)
from casework_e2e.support import CONFIG  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the casework_fixture program")
    parser.add_argument("--html", default="",
                        help="the casework_fixture_html program (default: beside --exe)")
    options = parser.parse_args()
    CONFIG.exe = options.exe
    CONFIG.html = options.html or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_html")))
    GOLDEN_DIR.mkdir(exist_ok=True)
    wanted = set()
    with tempfile.TemporaryDirectory() as workdir:
        for scenario in SCENARIOS:
            result, logged = run_scenario(scenario, workdir)
            out_path, log_path = golden_paths(scenario)
            out_path.write_bytes(golden_form(out_path.name, result.stdout))
            wanted.add(out_path.name)
            if logged is not None:
                log_path.write_bytes(golden_form(log_path.name, logged))
                wanted.add(log_path.name)
            problems = []
            if result.status != scenario.status:
                problems.append(f"status {result.status}, the scenario says {scenario.status}")
            if result.stderr:
                problems.append(f"stderr {result.stderr!r}")
            note = "; ".join(problems) if problems else "ok"
            print(f"{scenario.name}: {note}")
        page = Path(workdir) / "page.html"
        result = run_html(HTML_ARGS, HTML_ENV, str(page))
        HTML_GOLDEN.write_bytes(golden_form(HTML_GOLDEN.name, page.read_bytes()))
        wanted.add(HTML_GOLDEN.name)
        print(f"{HTML_GOLDEN.stem}: status {result.status}")
        for scenario in REPORT_SCENARIOS:
            result, report = run_report_scenario(scenario, workdir)
            path = report_golden_path(scenario)
            path.write_bytes(report)
            wanted.add(path.name)
            ok = result.status == scenario.status and not result.stderr
            print(f"{scenario.name} (report file): {'ok' if ok else 'status or stderr differ'}")
    for stale in GOLDEN_DIR.iterdir():
        if stale.name not in wanted:
            print(f"removing stale {stale.name}")
            stale.unlink()
    return 0


if __name__ == "__main__":
    sys.exit(main())

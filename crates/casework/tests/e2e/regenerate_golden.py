#!/usr/bin/env python3
"""Rewrites every golden file of the end-to-end tests from a built fixture.

    python3 regenerate_golden.py --exe build/<dir>/crates/casework/tests/e2e/casework_fixture

The HTML report's golden page comes from casework_fixture_html beside it.

Run it with a Linux build only (the golden files hold the Linux bytes; the
driver puts in the Windows values itself), then read every changed file
before committing it: a golden file that records a harness fault is a fault.
"""

import argparse
import sys
import tempfile
from pathlib import Path

import run_e2e


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", required=True, help="the casework_fixture program")
    parser.add_argument("--html", default="",
                        help="the casework_fixture_html program (default: beside --exe)")
    options = parser.parse_args()
    run_e2e.CONFIG.exe = options.exe
    run_e2e.CONFIG.html = options.html or str(Path(options.exe).with_name(
        Path(options.exe).name.replace("casework_fixture", "casework_fixture_html")))
    run_e2e.GOLDEN_DIR.mkdir(exist_ok=True)
    wanted = set()
    with tempfile.TemporaryDirectory() as workdir:
        for scenario in run_e2e.SCENARIOS:
            result, logged = run_e2e.run_scenario(scenario, workdir)
            out_path, log_path = run_e2e.golden_paths(scenario)
            stdout = result.stdout
            if scenario.name == "help":
                name = run_e2e.program_name(options.exe).encode()
                stdout = stdout.replace(b"Usage: " + name + b" ", b"Usage: casework_fixture ", 1)
            out_path.write_bytes(stdout)
            wanted.add(out_path.name)
            if logged is not None:
                log_path.write_bytes(logged)
                wanted.add(log_path.name)
            problems = []
            if result.status != scenario.status:
                problems.append(f"status {result.status}, the scenario says {scenario.status}")
            if result.stderr:
                problems.append(f"stderr {result.stderr!r}")
            note = "; ".join(problems) if problems else "ok"
            print(f"{scenario.name}: {note}")
        page = Path(workdir) / "page.html"
        result = run_e2e.run_html(run_e2e.HTML_ARGS, run_e2e.HTML_ENV, str(page))
        run_e2e.HTML_GOLDEN.write_bytes(run_e2e.html_golden_bytes(page.read_bytes()))
        wanted.add(run_e2e.HTML_GOLDEN.name)
        print(f"{run_e2e.HTML_GOLDEN.stem}: status {result.status}")
        for scenario in run_e2e.REPORT_SCENARIOS:
            result, report = run_e2e.run_report_scenario(scenario, workdir)
            path = run_e2e.report_golden_path(scenario)
            path.write_bytes(report)
            wanted.add(path.name)
            ok = result.status == scenario.status and not result.stderr
            print(f"{scenario.name} (report file): {'ok' if ok else 'status or stderr differ'}")
    for stale in run_e2e.GOLDEN_DIR.iterdir():
        if stale.name not in wanted:
            print(f"removing stale {stale.name}")
            stale.unlink()
    return 0


if __name__ == "__main__":
    sys.exit(main())

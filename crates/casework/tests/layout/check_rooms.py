#!/usr/bin/env python3
"""The harness's rooms include each other one way only.

Every `#include "room/..."` under src/ is checked against the rooms that room may use; a
forbidden include is printed with its file and line, and the check fails. The rooms stand in
one order, top-down, and a room may use only rooms below it: no arrow runs back up.
"""
import pathlib
import re
import sys

# The rooms, top-down: the run (the process entry), the supervising parent, what a test engine
# asks of the run, the executor, the reports, and what they all stand on.
ORDER = [
    "run", "parent", "engine", "exec", "html", "junit", "console", "report", "terminal", "cli",
    "shared", "checks", "trace", "os", "text", "model", "lifetime",
]

# What each room may include besides itself and the public headers (casework/).
MAY_USE = {
    # The process entry: a run from the command line to the exit status; it
    # hands the run to the supervising parent.
    "run": {"parent", "engine", "exec", "html", "junit", "console", "report", "terminal", "cli",
            "shared", "checks", "trace", "os", "text", "model", "lifetime"},
    # The supervising parent: the run goes on in a child process, and the
    # parent finishes what a child that ended early left undone.
    "parent": {"exec", "cli", "checks", "os", "model"},
    "engine": {"cli", "report", "html", "junit", "os", "text", "model"},
    "exec": {"cli", "report", "terminal", "checks", "shared", "trace", "os", "text", "model",
             "lifetime"},
    # The HTML report: the page and the reporter that gathers it.
    "html": {"junit", "console", "report", "terminal", "text", "model"},
    # The JUnit documents: the report format, the report file, their XML writer.
    "junit": {"report", "text", "model"},
    # The reports read on a console: pretty, terse and the log file.
    "console": {"report", "terminal", "text", "model"},
    "report": {"terminal", "text", "model"},
    # The terminal and its colours: how a coloured word reaches standard output.
    "terminal": {"model"},
    "cli": {"text", "model"},
    # Shared<T>: a failure to build one fails the case as a check does.
    "shared": {"checks", "lifetime"},
    "checks": {"trace", "os", "text", "model", "lifetime"},
    "trace": {"os", "text", "lifetime"},
    "os": {"text", "lifetime"},
    "text": set(),
    # The runner's own model: the options, the results and the reporter's events.
    "model": set(),
    # NoDestructor: the process-wide objects that outlive the static destructors.
    "lifetime": set(),
    # The ready-made main() of casework::main: the public headers only.
    "main": set(),
}


def arrows_back_up() -> list[str]:
    """Each room that MAY_USE lets use a room standing above it (or beside it, outside ORDER)."""
    wrong = []
    for room, used in MAY_USE.items():
        below = set(ORDER[ORDER.index(room) + 1 :]) if room in ORDER else set()
        for other in sorted(used - below):
            wrong.append(f"MAY_USE: {room}/ may use {other}/, which does not stand below it")
    return wrong


INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    wrong = arrows_back_up()
    rooms = sorted(p.name for p in src.iterdir() if p.is_dir())
    for room in rooms:
        if room not in MAY_USE:
            wrong.append(f"{src / room}: a room that the layout check does not know")
            continue
        for path in sorted((src / room).rglob("*.[ch]pp")):
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) in ("casework", room):
                    continue
                if m.group(1) not in MAY_USE[room]:
                    wrong.append(f"{path}:{number}: {room}/ must not include {m.group(1)}/")
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())

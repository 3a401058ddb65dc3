#!/usr/bin/env python3
"""The harness's rooms include each other one way only.

Every `#include "room/..."` under src/ is checked against the rooms that room may use; a
forbidden include is printed with its file and line, and the check fails. The rooms stand in
one order, top-down, and a room may use only rooms below it: no arrow runs back up.
"""
import pathlib
import re
import sys

# The rooms, top-down: the run (the process entry), what a test engine asks of it, the
# executor, and what they put together.
ORDER = ["run", "engine", "exec", "cli", "report", "checks", "trace", "os", "text"]

# What each room may include besides itself and the public headers (casework/).
MAY_USE = {
    # The process entry: a run from the command line to the exit status.
    "run": {"engine", "exec", "cli", "report", "checks", "trace", "os", "text"},
    "engine": {"cli", "report", "os", "text"},
    "exec": {"cli", "report", "checks", "trace", "os", "text"},
    "cli": {"text"},
    "report": {"text"},
    "checks": {"trace", "os", "text"},
    "trace": {"os", "text"},
    "os": {"text"},
    "text": set(),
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

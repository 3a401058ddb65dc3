#!/usr/bin/env python3
"""Tests of cmake/wine_run.sh, the launcher of the Windows test programs.

    python3 wine_run_test.py <path of wine_run.sh>

The launcher runs against stand-ins for wine and wineserver that act as the
real ones do where it matters: a started server, and the services that the
first program under it starts, live on in the background and keep the
standard streams and other descriptors they were given. Each stand-in writes
one line per call into a log: what it was called with, and where its standard
streams and descriptor 9 (the launcher's lock) lead.
"""

from __future__ import annotations

import os
import select
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest
from pathlib import Path

LAUNCHER = ""

# How long the stand-in server and services live on in the background.
HOLD_SECONDS = 30
# A stream that nothing holds ends at once; this only bounds a failing test.
EOF_DEADLINE = 10.0

COMMON = textwrap.dedent("""\
    #!/bin/sh
    where() {
      t=$(readlink "/proc/$$/fd/$1" 2>/dev/null) || { printf closed; return; }
      case "$t" in /dev/null) printf null;; pipe:*) printf pipe;; *) printf other;; esac
    }
    streams() {
      printf 'in=%s out=%s err=%s lock=%s' "$(where 0)" "$(where 1)" "$(where 2)" "$(where 9)"
    }
    log() { printf '%s\\n' "$*" >> "$STUB_STATE/log"; }
    # Lives on with this process's descriptors, as wine's server and services do.
    linger() { sleep "$STUB_HOLD" & echo $! >> "$STUB_STATE/pids"; }
    """)

WINESERVER = COMMON + textwrap.dedent("""\
    log "wineserver $* $(streams)"
    [ "$*" = "-p30" ] || exit 1
    mkdir "$STUB_STATE/server" 2>/dev/null || exit 2  # a server runs already
    linger
    exit 0
    """)

WINE = COMMON + textwrap.dedent("""\
    if [ "$*" = "cmd /c exit" ]; then
      log "wine cmd begins $(streams)"
      linger
      sleep "$STUB_SERVICES_START"
      log "wine cmd ends"
      exit 0
    fi
    log "wine $* $(streams) WINEDEBUG=${WINEDEBUG-unset}"
    printf 'out of %s\\n' "$1"
    printf 'err of %s\\n' "$1" >&2
    exit 7
    """)


class Stubs:
    """A directory with the stand-ins first on PATH, and their shared state."""

    def __init__(self, root: Path, services_start: float = 0.0):
        self.bin = root / "bin"
        self.state = root / "state"
        self.bin.mkdir()
        self.state.mkdir()
        for name, text in (("wine", WINE), ("wineserver", WINESERVER)):
            path = self.bin / name
            path.write_text(text)
            path.chmod(0o755)
        self.env = {k: v for k, v in os.environ.items() if k != "WINEDEBUG"}
        self.env.update(PATH=f"{self.bin}{os.pathsep}{os.environ.get('PATH', '')}",
                        TMPDIR=str(root), STUB_STATE=str(self.state),
                        STUB_HOLD=str(HOLD_SECONDS), STUB_SERVICES_START=str(services_start))

    def end_lingering(self):
        path = self.state / "pids"
        for pid in path.read_text().split() if path.exists() else []:
            try:
                os.kill(int(pid), 15)
            except ProcessLookupError:
                pass

    def server_runs(self):
        (self.state / "server").mkdir()

    def log(self) -> list[str]:
        path = self.state / "log"
        return path.read_text().splitlines() if path.exists() else []


def read_to_end(proc: subprocess.Popen) -> tuple[bytes, bytes, bool]:
    """Both output streams of an ended launcher, and whether both ended by the deadline."""
    streams = {proc.stdout.fileno(): b"", proc.stderr.fileno(): b""}
    open_fds = set(streams)
    deadline = time.monotonic() + EOF_DEADLINE
    while open_fds and time.monotonic() < deadline:
        ready, _, _ = select.select(list(open_fds), [], [], 0.2)
        for fd in ready:
            chunk = os.read(fd, 4096)
            if chunk:
                streams[fd] += chunk
            else:
                open_fds.discard(fd)
    return streams[proc.stdout.fileno()], streams[proc.stderr.fileno()], not open_fds


def launch(stubs: Stubs, args: list[str]) -> subprocess.Popen:
    return subprocess.Popen(["/bin/sh", LAUNCHER] + args, env=stubs.env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


class WineRunTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.root = Path(self.dir.name)

    def stubs(self, services_start: float = 0.0) -> Stubs:
        stubs = Stubs(self.root, services_start)
        self.addCleanup(stubs.end_lingering)
        return stubs

    def run_once(self, stubs: Stubs, args: list[str]):
        proc = launch(stubs, args)
        status = proc.wait(timeout=60)
        out, err, ended = read_to_end(proc)
        proc.stdout.close()
        proc.stderr.close()
        return out, err, status, ended

    def test_without_a_server_one_is_started_first_holding_no_output(self):
        stubs = self.stubs()
        out, err, status, ended = self.run_once(stubs, ["prog.exe", "a", "b c"])
        self.assertEqual((out, err, status), (b"out of prog.exe\n", b"err of prog.exe\n", 7))
        self.assertTrue(ended, "the program's output ends when the program ends")
        self.assertEqual(stubs.log(), [
            "wineserver -p30 in=null out=null err=null lock=closed",
            "wine cmd begins in=null out=null err=null lock=closed",
            "wine cmd ends",
            "wine prog.exe a b c in=null out=pipe err=pipe lock=closed WINEDEBUG=-all",
        ])

    def test_with_a_server_running_the_program_starts_at_once(self):
        stubs = self.stubs()
        stubs.server_runs()
        out, err, status, ended = self.run_once(stubs, ["--list"])
        self.assertEqual((out, err, status, ended),
                         (b"out of --list\n", b"err of --list\n", 7, True))
        self.assertEqual(stubs.log(), [
            "wineserver -p30 in=null out=null err=null lock=closed",
            "wine --list in=null out=pipe err=pipe lock=closed WINEDEBUG=-all",
        ])

    def test_programs_started_together_wait_for_the_services(self):
        stubs = self.stubs(services_start=1.0)
        results: list[tuple] = [()] * 3
        def one(i):
            results[i] = self.run_once(stubs, [f"p{i}.exe"])
        threads = [threading.Thread(target=one, args=(i,)) for i in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for i, result in enumerate(results):
            self.assertEqual(result, (f"out of p{i}.exe\n".encode(),
                                      f"err of p{i}.exe\n".encode(), 7, True))
        log = stubs.log()
        begins = [n for n, line in enumerate(log) if line.startswith("wine cmd begins")]
        self.assertEqual(len(begins), 1, log)
        ends = log.index("wine cmd ends")
        programs = [n for n, line in enumerate(log) if line.startswith("wine p")]
        self.assertEqual(len(programs), 3, log)
        self.assertTrue(all(n > ends for n in programs),
                        f"every program starts once the services are up: {log}")


def main() -> int:
    global LAUNCHER
    if len(sys.argv) < 2:
        print("usage: wine_run_test.py <wine_run.sh> [unittest arguments]", file=sys.stderr)
        return 2
    LAUNCHER = sys.argv[1]
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], exit=False, verbosity=2)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())

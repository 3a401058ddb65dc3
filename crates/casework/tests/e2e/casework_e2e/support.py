"""What every end-to-end test needs: the programs given on the command line,
running them as a user does (under the launcher, wine, in the Windows build),
the result record, and the platform's bytes and line breaks.

The Windows build (--launcher runs the .exe under wine) expects the same bytes
as Linux, except for two values that belong to the platform and are put in
explicitly: source paths use backslashes, and the program name in the help's
usage line is the first word of the command line that wine builds (the
program's full Windows path). Line breaks: a stream (or log file) in which
every line feed is preceded by a carriage return was written in text mode,
which turns each "\\n" the program writes into "\\r\\n"; such a stream is
turned back, exactly, by replacing each "\\r\\n" with "\\n" before it is
compared. A stream that also holds a bare line feed is compared as it is.
WindowsLineBreakTest checks on its own that the reports are written in binary
mode, as on Linux.
"""

from __future__ import annotations

import argparse
import faulthandler
import os
import re
import select
import shlex
import subprocess
import sys
import time
import types
import unittest
from dataclasses import dataclass, field
from pathlib import Path


HERE = Path(__file__).resolve().parent.parent  # crates/casework/tests/e2e

ROOT = HERE.parents[3]  # the workspace

FIXTURE_SOURCE = "crates/casework/tests/e2e/fixture.cpp"
MANY_SOURCE = "crates/casework/tests/e2e/fixture_many.cpp"

EXPERIMENTAL = {"CASEWORK_EXPERIMENTAL": "1"}
FIXED_CLOCK = {"FIXTURE_FIXED_CLOCK": "1"}


@dataclass
class Config:
    exe: str = ""
    many: str = ""
    registry: str = ""
    labels: str = ""
    faults: str = ""
    sanitized: bool = False  # built with a sanitizer: memory limits do not apply
    suite: str = ""
    crash: str = ""
    crash_static: str = ""  # the crash fixture linked statically, where the build has one
    coverage: str = ""  # the ends fixture built with coverage data, where the build has one
    html: str = ""
    ends: str = ""
    controls: str = ""
    ub_sanitizer: bool = False
    thread_sanitizer: bool = False
    launcher: list[str] = field(default_factory=list)
    npm_readers: str = ""  # node_modules/.bin with junit2json and junit-to-ctrf
    # The CTest timeout of the group being run, in seconds; None: no such limit.
    group_timeout: float | None = None

    @property
    def windows(self) -> bool:
        return bool(self.launcher) or any(p.endswith(".exe") for p in (self.exe, self.suite))

    @property
    def supervised(self) -> bool:
        """Whether runs get a supervising parent (on Windows too: the program
        started again as its child)."""
        return True


CONFIG = Config()

# When this group of tests began: CTest counts its timeout from here.
GROUP_STARTED = time.monotonic()

# What the group keeps back, of its CTest timeout, to report a program that
# did not end (killed at its time limit) before CTest ends the whole group.
GROUP_MARGIN = 8.0


def limit(seconds: float) -> float:
    """The time limit of a program a test runs or waits for: `seconds`, or
    less where that would reach past the group's CTest timeout, so that a
    program that never ends fails the test that runs it, by name, rather than
    CTest ending the whole group."""
    if CONFIG.group_timeout is None:
        return seconds
    left = GROUP_STARTED + CONFIG.group_timeout - GROUP_MARGIN - time.monotonic()
    # Once the group's time is used up, the tests left fail at once.
    return max(0.1, min(seconds, left))


@dataclass
class Result:
    stdout: bytes
    stderr: bytes
    status: int
    seconds: float


def from_text_mode(data: bytes) -> bytes:
    """Undoes the "\\n" to "\\r\\n" translation of a stream written in text mode
    on Windows: only when every line feed has its carriage return."""
    if not CONFIG.windows or b"\n" not in data:
        return data
    if data.count(b"\n") != data.count(b"\r\n"):
        return data
    return data.replace(b"\r\n", b"\n")


# Settings of the harness, of the fixtures and of test engines (Bazel sets the
# engine's when it runs these tests).
OWN_SETTINGS = ("CASEWORK_", "FIXTURE_", "TEST_", "TESTBRIDGE_", "XML_OUTPUT_FILE")


def clean_environment(extra: dict | None = None) -> dict:
    """The caller's environment without any setting of the harness, the fixtures
    or a test engine (nor NO_COLOR), with `extra` on top; a value of None there
    removes the setting."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(OWN_SETTINGS) and k != "NO_COLOR"}
    env.setdefault("WINEDEBUG", "-all")
    for key, value in (extra or {}).items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


def program_name(exe: str) -> str:
    """The first word of the command line that the program sees: its bare file
    name on Linux; under wine, which builds the Windows command line itself,
    the program's full path on wine's drive Z:."""
    if CONFIG.launcher:
        return "Z:" + str(Path(exe).resolve()).replace("/", "\\")
    return Path(exe).name


def command(exe: str, args: list[str]) -> tuple[list[str], str | None, str]:
    """(argv, executable, cwd): programs start from their own directory under
    their bare file name, so that the program name is the same in every build."""
    cwd = str(Path(exe).parent)
    name = Path(exe).name
    if CONFIG.launcher:
        return CONFIG.launcher + [name] + args, None, cwd
    return [name] + args, str(Path(exe).resolve()), cwd


def run(exe: str, args: list[str], env: dict | None = None, timeout: float = 60,
        raw: bool = False, *, stdout=subprocess.PIPE, closed: tuple[int, ...] = (),
        memory_limit: int | None = None) -> Result:
    """Runs `exe` to its end with `env` on top of a clean environment; standard
    input is the null device, standard error a pipe.

    `stdout`: a pipe (then read into the result), or where the output goes (a
    file or a descriptor; the result's stdout is then empty). `closed`: the
    standard descriptors closed before the program starts, as a shell's ">&-"
    does. `timeout`: the time limit, as limit() shortens it. `memory_limit`: the
    program's address space in bytes (POSIX). With
    `raw`, the streams are returned exactly as read, not turned back from
    text mode."""
    argv, executable, cwd = command(exe, args)
    preexec = None
    if closed or memory_limit is not None:
        if memory_limit is not None:
            import resource  # pylint: disable=import-outside-toplevel

        def preexec() -> None:
            if memory_limit is not None:
                resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))
            for fd in closed:
                os.close(fd)

    def once() -> tuple[subprocess.CompletedProcess, float]:
        begin = time.monotonic()
        proc = subprocess.run(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                              stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                              preexec_fn=preexec, timeout=limit(timeout), check=False)
        return proc, time.monotonic() - begin

    proc, seconds = once()
    # Wine now and then fails to start a program: status 1, nothing written
    # (about 1 start in a few thousand, with any program). A casework program
    # never ends so (0 or 101), so under a launcher that one outcome is run again.
    if CONFIG.launcher and (proc.returncode, proc.stdout or b"", proc.stderr) == (1, b"", b""):
        proc, seconds = once()
    out = proc.stdout or b""
    if raw:
        return Result(out, proc.stderr, proc.returncode, seconds)
    return Result(from_text_mode(out), from_text_mode(proc.stderr), proc.returncode, seconds)


def start(exe: str, args: list[str], env: dict | None = None, *, stdout=subprocess.PIPE,
          stderr=subprocess.PIPE) -> subprocess.Popen:
    """Starts `exe` as run() does and leaves it running; its standard output and
    error are pipes unless `stdout` or `stderr` say where they go."""
    argv, executable, cwd = command(exe, args)
    return subprocess.Popen(argv, executable=executable, cwd=cwd, env=clean_environment(env),
                            stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr)


def host_path(path: str) -> str:
    return path.replace("/", "\\") if CONFIG.windows else path


def platform_bytes(expected: bytes, json_text: bool = False) -> bytes:
    """Puts the host's path separator into the source paths of an expectation
    written for Linux; in JSON (`json_text`) the backslashes are escaped."""
    if not CONFIG.windows:
        return expected
    for path in (FIXTURE_SOURCE, MANY_SOURCE):
        win = path.replace("/", "\\").encode()
        if json_text:
            win = win.replace(b"\\", b"\\\\")
        expected = expected.replace(path.encode(), win)
    return expected


def terminfo_colours(term: str) -> tuple[bytes, bytes, bytes, bytes]:
    """Green, red, yellow and the reset as the terminal description gives them."""
    probe = subprocess.run(
        [sys.executable, "-c",
         "import curses,sys;curses.setupterm(sys.argv[1],1);"
         "f=curses.tigetstr('setaf');r=curses.tigetstr('sgr0');"
         "sys.stdout.write(' '.join(x.hex() for x in "
         "(curses.tparm(f,2),curses.tparm(f,1),curses.tparm(f,3),r)))", term],
        capture_output=True, check=True)
    green, red, yellow, reset = (bytes.fromhex(x) for x in probe.stdout.decode().split())
    return green, red, yellow, reset


def run_reader_gone(exe: str, args: list[str], env: dict | None = None) -> Result:
    """Runs `exe` with its standard output on a pipe whose reading end is
    closed before the program starts: its first write meets a broken pipe."""
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        return run(exe, args, env, stdout=write_end)
    finally:
        os.close(write_end)


def run_on_full_device(exe: str, args: list[str], env: dict | None = None) -> Result:
    """Runs `exe` with its standard output on /dev/full, where every write
    fails with ENOSPC; standard error as read."""
    with open("/dev/full", "wb") as full:
        return run(exe, args, env, raw=True, stdout=full)


def run_limited(exe: str, args: list[str], space: int, env: dict | None = None) -> Result | None:
    """Runs `exe` with its address space limited to `space` bytes; None when
    the system's loader cannot even map the program's libraries."""
    result = run(exe, args, {**FIXED_CLOCK, **(env or {})}, raw=True, memory_limit=space)
    if result.status == 127 and b"error while loading shared libraries" in result.stderr:
        return None
    return result


def child_pids(pid: int) -> list[int]:
    try:
        text = Path(f"/proc/{pid}/task/{pid}/children").read_text()
    except OSError:
        return []
    return [int(word) for word in text.split()]


def without_wine_exit_line(stderr: bytes) -> bytes:
    """Under wine, a process that a case ends with exit() while its other
    threads call the wine server now and then gets wine's own line
    "wine client error:<thread>: sendmsg: Bad file descriptor" on standard
    error as it tears down (about one run in ten under load). Wine writes the
    line in two pieces, so a process that ends between them leaves only its
    head "wine client error:<thread>: " at the very end. Either is taken out.
    Elsewhere standard error is returned as read."""
    if not CONFIG.launcher:
        return stderr
    return re.sub(rb"^wine client error:[0-9a-f]+: (?:sendmsg: Bad file descriptor\n|\Z)", b"",
                  stderr, flags=re.M)


def skip_unless_supervised(test: unittest.TestCase) -> None:
    if not CONFIG.ends:
        test.skipTest("no --ends given")
    if not CONFIG.supervised:
        test.skipTest("runs get no supervising parent on Windows yet")


def read_until(proc: subprocess.Popen, marker: bytes, timeout: float = 60) -> bytes:
    """Reads the program's output until `marker` has come (or it ended). When
    neither has happened within `timeout` seconds (as limit() shortens it), the
    program is killed and subprocess.TimeoutExpired raised."""
    seen = b""
    fd = proc.stdout.fileno()
    until = time.monotonic() + limit(timeout)
    while marker not in seen:
        left = until - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            proc.kill()
            raise subprocess.TimeoutExpired(proc.args, timeout, seen)
        piece = os.read(fd, 4096)
        if not piece:
            break
        seen += piece
    return seen


def program_options(argv: list[str]) -> list[str]:
    """Reads the programs and build options into CONFIG; returns the rest of
    the command line (the unittest arguments: the test classes to run)."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", default="", help="the casework_fixture program")
    parser.add_argument("--many", default="", help="the casework_fixture_many program")
    parser.add_argument("--registry", default="", help="the casework_fixture_registry program")
    parser.add_argument("--labels", default="", help="the casework_fixture_labels program")
    parser.add_argument("--faults", default="", help="the casework_fixture_faults program")
    parser.add_argument("--sanitized", action="store_true",
                        help="the programs are built with a sanitizer")
    parser.add_argument("--suite", default="", help="a suite built on casework (github_ingest_tests)")
    parser.add_argument("--crash", default="", help="the casework_fixture_crash program")
    parser.add_argument("--crash-static", default="",
                        help="casework_fixture_crash linked statically")
    parser.add_argument("--html", default="", help="the casework_fixture_html program")
    parser.add_argument("--ends", default="", help="the casework_fixture_ends program")
    parser.add_argument("--coverage", default="",
                        help="casework_fixture_ends built with coverage data")
    parser.add_argument("--controls", default="",
                        help="the casework_fixture_controls program")
    parser.add_argument("--ub-sanitizer", action="store_true",
                        help="the programs are built with the undefined-behaviour sanitizer")
    parser.add_argument("--thread-sanitizer", action="store_true",
                        help="the programs are built with the thread sanitizer")
    parser.add_argument("--launcher", default="", help="command that starts the programs")
    parser.add_argument("--npm-readers", default="",
                        help="node_modules/.bin holding junit2json and junit-to-ctrf")
    parser.add_argument("--group-timeout", type=float, default=None,
                        help="the CTest timeout of the group, in seconds")
    options, rest = parser.parse_known_args(argv)

    def beside_exe(given: str, program: str) -> str:
        if given or not options.exe:
            return given
        return str(Path(options.exe).with_name(
            Path(options.exe).name.replace("casework_fixture", program)))

    CONFIG.exe = options.exe
    CONFIG.suite = options.suite
    CONFIG.registry = beside_exe(options.registry, "casework_fixture_registry")
    CONFIG.labels = beside_exe(options.labels, "casework_fixture_labels")
    CONFIG.crash = options.crash
    CONFIG.crash_static = options.crash_static
    CONFIG.html = options.html
    CONFIG.ends = options.ends
    CONFIG.coverage = options.coverage
    CONFIG.controls = beside_exe(options.controls, "casework_fixture_controls")
    CONFIG.ub_sanitizer = options.ub_sanitizer
    CONFIG.thread_sanitizer = options.thread_sanitizer
    CONFIG.launcher = shlex.split(options.launcher)
    CONFIG.npm_readers = options.npm_readers
    CONFIG.many = beside_exe(options.many, "casework_fixture_many")
    CONFIG.faults = beside_exe(options.faults, "casework_fixture_faults")
    CONFIG.sanitized = options.sanitized
    CONFIG.group_timeout = options.group_timeout
    return rest


def main(modules: list[types.ModuleType]) -> None:
    """Runs the test classes named on the command line (all of them when none
    is named), found in `modules`."""
    rest = program_options(sys.argv[1:])
    if CONFIG.group_timeout is not None:
        # Should a test wait for something that limit() does not bound, the
        # stack of every thread (which names the test) is written and the
        # group ends, still within its CTest timeout.
        faulthandler.dump_traceback_later(
            max(1.0, GROUP_STARTED + CONFIG.group_timeout - GROUP_MARGIN / 2 - time.monotonic()),
            exit=True)
    tests = types.ModuleType("e2e")
    for module in modules:
        for name, value in vars(module).items():
            if isinstance(value, type) and issubclass(value, unittest.TestCase) \
                    and value.__module__ == module.__name__:
                setattr(tests, name, value)
    unittest.main(module=tests, argv=[sys.argv[0]] + rest, verbosity=2)

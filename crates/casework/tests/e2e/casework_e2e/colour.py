"""Colour: --color and NO_COLOR, and a real terminal (a pseudo-terminal, Linux
only) with the colours its terminal description gives."""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from casework_e2e.support import (
    CONFIG, EXPERIMENTAL, FIXED_CLOCK, limit, run, start, terminfo_colours)
from casework_e2e.fixtures import FIXTURE_TABLE_SIZE
from casework_e2e.golden import running, suite_time_of


ANSI = {"green": b"\x1b[32m", "red": b"\x1b[31m", "yellow": b"\x1b[33m", "reset": b"\x1b[0m"}


class ColourTest(unittest.TestCase):
    """Colour with --color=always through a pipe, TERM naming no description
    (Linux) or no console (Windows): the standard ANSI sequences."""

    def run_coloured(self, args, env=None):
        return run(CONFIG.exe, ["--color=always", "--test-threads=1"] + args,
                   {"TERM": "no-such-terminal", **(env or {})})

    def test_times_are_coloured_by_threshold(self):
        g, r, y, z = ANSI["green"], ANSI["red"], ANSI["yellow"], ANSI["reset"]
        result = self.run_coloured(["-X", "experimental", "--report-time", "--exact", "digits_2",
                                    "sleeps_past_unit_critical", "sleeps_past_unit_warn"],
                                   EXPERIMENTAL)
        times = re.findall(rb" <(?:\x1b\[3[13]m)?([0-9]+\.[0-9]{3})s", result.stdout)
        self.assertEqual(len(times), 3, result.stdout)
        expected = (running(3) +
                    b"test digits_2 ... " + g + b"ok" + z + b" <" + times[0] + b"s>\n" +
                    b"test sleeps_past_unit_critical ... " + g + b"ok" + z + b" <" + r +
                    times[1] + b"s" + z + b">\n" +
                    b"test sleeps_past_unit_warn ... " + g + b"ok" + z + b" <" + y +
                    times[2] + b"s" + z + b">\n" +
                    b"\ntest result: " + g + b"ok" + z + b". 3 passed; 0 failed; 0 ignored; "
                    b"0 measured; %d filtered out; finished in " % (FIXTURE_TABLE_SIZE - 3) + suite_time_of(result.stdout) +
                    b"s\n\n")
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_thresholds_come_from_the_time_settings(self):
        g, y, z = ANSI["green"], ANSI["yellow"], ANSI["reset"]
        # 120 ms and 60 ms both past a warn time of 10 ms and below a critical time of 400 ms.
        result = self.run_coloured(["-X", "experimental", "--ensure-time", "--exact",
                                    "sleeps_past_unit_critical", "sleeps_past_unit_warn"],
                                   {**EXPERIMENTAL, "CASEWORK_TIME_UNIT": "10,400"})
        times = re.findall(rb" <(?:\x1b\[3[13]m)?([0-9]+\.[0-9]{3})s", result.stdout)
        self.assertEqual(len(times), 2, result.stdout)
        expected = (running(2) +
                    b"test sleeps_past_unit_critical ... " + g + b"ok" + z + b" <" + y +
                    times[0] + b"s" + z + b">\n" +
                    b"test sleeps_past_unit_warn ... " + g + b"ok" + z + b" <" + y +
                    times[1] + b"s" + z + b">\n" +
                    b"\ntest result: " + g + b"ok" + z + b". 2 passed; 0 failed; 0 ignored; "
                    b"0 measured; %d filtered out; finished in " % (FIXTURE_TABLE_SIZE - 2) + suite_time_of(result.stdout) +
                    b"s\n\n")
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))

    def test_terse_marks(self):
        g, r, y, z = ANSI["green"], ANSI["red"], ANSI["yellow"], ANSI["reset"]
        result = self.run_coloured(["-q", "--exact", "digits_2", "ignored_plain"], FIXED_CLOCK)
        expected = (running(2) + g + b"." + z + y + b"i" + z + b"\ntest result: " + g + b"ok" +
                    z + b". 1 passed; 0 failed; 1 ignored; 0 measured; %d filtered out; "
                    b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 2))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 0))


class TerminalTest(unittest.TestCase):

    def run_in_pty(self, args: list[str], env: dict) -> tuple[bytes, bytes, int]:
        import pty  # pylint: disable=import-outside-toplevel
        import tty  # pylint: disable=import-outside-toplevel
        master, slave = pty.openpty()
        tty.setraw(slave)  # no "\r\n" from the line discipline: the bytes as written
        proc = start(CONFIG.exe, args, env, stdout=slave)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: the terminal's last writer has gone
                break
            if not chunk:
                break
            out += chunk
        os.close(master)
        err = proc.stderr.read()
        proc.stderr.close()
        return out, err, proc.wait(timeout=limit(30))

    def expected(self, green: bytes, reset: bytes) -> bytes:
        return (running(1) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                b"\ntest result: " + green + b"ok" + reset +
                b". 1 passed; 0 failed; 0 ignored; 0 measured; %d filtered out; "
                b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 1))

    def test_colour_auto_in_a_terminal(self):
        green, _, _, reset = terminfo_colours("xterm-256color")
        env = {**FIXED_CLOCK, "TERM": "xterm-256color"}
        base = ["--test-threads=1", "--exact", "digits_2"]
        table = [
            ([], self.expected(green, reset)),
            (["--color=auto"], self.expected(green, reset)),
            (["--color=never"], self.expected(b"", b"")),
            (["--no-capture"], self.expected(b"", b"")),  # auto colours only with capture on
            (["--no-capture", "--color=always"], self.expected(green, reset)),
        ]
        for args, expected in table:
            with self.subTest(args=args):
                self.assertEqual(self.run_in_pty(base + args, env), (expected, b"", 0))
        piped = run(CONFIG.exe, base + ["--color=auto"], env)
        self.assertEqual((piped.stdout, piped.stderr, piped.status),
                         (self.expected(b"", b""), b"", 0))

    def test_listing_is_never_coloured(self):
        env = {**FIXED_CLOCK, "TERM": "xterm-256color"}
        out = self.run_in_pty(["--list", "--color=always", "--exact", "digits_2"], env)
        self.assertEqual(out, (b"digits_2: test\n\n1 test, 0 benchmarks\n", b"", 0))


# Two descriptions for TerminalDescriptionTest: one without colours, one whose
# colour sequences are made up, so that only the description can give them.
TEST_TERMINFO = """\
casework-mono|terminal without colours,
\tam, cols#80, lines#24,
\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,
casework-colour|terminal with made-up colour sequences,
\tam, cols#80, lines#24, colors#8,
\tbel=^G, cr=\\r, cud1=\\n, ind=\\n, setaf=<%p1%d>, sgr0=</>,
"""


class TerminalDescriptionTest(unittest.TestCase):
    """In a pseudo-terminal, --color=auto colours only with a terminal
    description that has colours, and not with NO_COLOR set; --color=always
    falls back to ANSI sequences without one."""

    run_in_pty = TerminalTest.run_in_pty

    @classmethod
    def setUpClass(cls):
        cls.terminfo = tempfile.TemporaryDirectory()
        source = os.path.join(cls.terminfo.name, "casework.src")
        with open(source, "w", encoding="ascii") as f:
            f.write(TEST_TERMINFO)
        cls.tic = shutil.which("tic")
        if cls.tic:
            subprocess.run([cls.tic, "-o", cls.terminfo.name, source], check=True,
                           capture_output=True)

    @classmethod
    def tearDownClass(cls):
        cls.terminfo.cleanup()

    @staticmethod
    def report(green: bytes, yellow: bytes, reset: bytes) -> bytes:
        return (running(2) + b"test digits_2 ... " + green + b"ok" + reset + b"\n" +
                b"test ignored_plain ... " + yellow + b"ignored" + reset + b"\n" +
                b"\ntest result: " + green + b"ok" + reset +
                b". 1 passed; 0 failed; 1 ignored; 0 measured; %d filtered out; "
                b"finished in 0.00s\n\n" % (FIXTURE_TABLE_SIZE - 2))

    def check(self, rows, colour: str):
        base = ["--test-threads=1", "--exact", "digits_2", "ignored_plain"]
        for what, env, (green, yellow, reset) in rows:
            with self.subTest(what=what, colour=colour):
                if "TERMINFO" in env and not self.tic:
                    self.skipTest("no tic to compile a terminal description")
                out = self.run_in_pty(base + ["--color=" + colour], {**FIXED_CLOCK, **env})
                self.assertEqual(out, (self.report(green, yellow, reset), b"", 0))

    def rows(self, without_colours):
        xterm_green, _, xterm_yellow, xterm_reset = terminfo_colours("xterm-256color")
        xterm = (xterm_green, xterm_yellow, xterm_reset)
        made_up = (b"<2>", b"<3>", b"</>")
        return [
            ("xterm-256color", {"TERM": "xterm-256color"}, xterm),
            ("made-up sequences", {"TERM": "casework-colour", "TERMINFO": self.terminfo.name},
             made_up),
            ("NO_COLOR empty", {"TERM": "xterm-256color", "NO_COLOR": ""}, xterm),
            ("dumb", {"TERM": "dumb"}, without_colours),
            ("TERM unset", {"TERM": None}, without_colours),
            ("unknown", {"TERM": "no-such-terminal"}, without_colours),
            ("vt100", {"TERM": "vt100"}, without_colours),
            ("no colours", {"TERM": "casework-mono", "TERMINFO": self.terminfo.name},
             without_colours),
        ]

    def test_auto(self):
        plain = (b"", b"", b"")
        self.check(self.rows(plain) + [
            ("NO_COLOR set", {"TERM": "xterm-256color", "NO_COLOR": "1"}, plain),
            ("NO_COLOR set, made-up sequences",
             {"TERM": "casework-colour", "TERMINFO": self.terminfo.name, "NO_COLOR": "yes"},
             plain),
        ], "auto")

    def test_always(self):
        ansi = (ANSI["green"], ANSI["yellow"], ANSI["reset"])
        green, _, yellow, reset = terminfo_colours("xterm-256color")
        self.check(self.rows(ansi) + [
            # Asked for on the command line: colour despite NO_COLOR.
            ("NO_COLOR set", {"TERM": "xterm-256color", "NO_COLOR": "1"}, (green, yellow, reset)),
        ], "always")

"""The HTML report (CASEWORK_REPORT_HTML) of casework_fixture_html: the golden
page, its structure, its size and its look in a browser."""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import zlib
from pathlib import Path

from casework_e2e.support import CONFIG, FIXED_CLOCK, Result, limit, run
from casework_e2e.golden import (
    HTML_ARGS, HTML_ENV, HTML_GOLDEN, PageReader, check_consoles_unchanged, golden_form,
    host_in_page, io_error, page_cases, read_page, run_html)


# Each case of the golden run: its name as the page shows it (broken bytes as
# U+FFFD) and its outcome.
HTML_CASES = {
    '<script>alert("name")</script>': "passed",
    "]]> 'in' a \"name\"": "passed",
    "aborts": "crashed",
    "broken \ufffd\ufffd and \ufffd( in a name": "passed",
    "fails_with_markup": "failed",
    "ignored_case": "ignored",
    "passes": "passed",
    "runs_too_long": "failed",  # past its time limit (--ensure-time)
}


def png_pixels(data: bytes) -> tuple[int, int, list[bytes]]:
    """(width, height, rows of RGB triples as bytes) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    at, idat, header = 8, b"", None
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, colour = header[8], header[9]
    assert depth == 8 and colour in (2, 6), (depth, colour)
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - step] if x >= step else 0
            up = previous[x]
            corner = previous[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[x] = (line[x] + pred) & 0xFF
        previous = line
        rows.append(bytes(line[i] for i in range(stride) if i % step < 3))
    return width, height, rows


def chromium() -> str | None:
    for name in ("chromium", "chromium-browser", "google-chrome"):
        found = shutil.which(name)
        if found:
            return found
    return None


class HtmlReportTest(unittest.TestCase):
    """The HTML report: a golden page, read back and drawn by a browser; its
    escaping; the run ends on which it is written; and no other output of the
    run changes by a byte for it."""

    def setUp(self):
        if not CONFIG.html:
            self.skipTest("no --html given")
        self.workdir = tempfile.mkdtemp(prefix="casework_html_")

    def tearDown(self):
        shutil.rmtree(self.workdir, ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.workdir, name)

    def page_of(self, args: list[str], env: dict, name: str = "page.html",
                timeout: float = 60) -> tuple[Result, bytes]:
        page = self.path(name)
        result = run_html(args, env, page, timeout)
        with open(page, "rb") as f:
            return result, f.read()

    def test_golden_page(self):
        without = run_html(HTML_ARGS, HTML_ENV, None)
        result, page = self.page_of(HTML_ARGS, HTML_ENV)
        # Writing the page changes nothing else.
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (without.stdout, without.stderr, without.status))
        self.assertEqual(result.status, 101)
        self.assertEqual(host_in_page(page).lower(), socket.gethostname().lower())
        self.assertEqual(golden_form(HTML_GOLDEN.name, page), HTML_GOLDEN.read_bytes())

        reader = read_page(self, page)
        names, cases = page_cases(reader)
        self.assertEqual(sorted(names), sorted(HTML_CASES), "every case once")
        self.assertEqual(cases, HTML_CASES)
        failed = {n: o for n, o in HTML_CASES.items() if o in ("failed", "crashed", "timed out")}
        self.assertEqual([d["summary"].split(" (")[0] for d in reader.details],
                         [f"{o} {n}" for n, o in failed.items()])
        # The timeline: one shape per case that ran, or a cell that counts it.
        ran = [n for n, o in HTML_CASES.items() if o != "ignored"]
        counted = sum(int(s.get("data-cases", "1")) for s in reader.shapes)
        self.assertEqual(counted, len(ran))
        for name in ran:
            self.assertEqual(sum(t.startswith(name + ": ") for t in reader.titles), 1, name)
        text = "".join(reader.text)
        self.assertIn("test result: FAILED. 4 passed; 3 failed; 1 ignored; 0 measured; "
                      "0 filtered out; finished in 0.28s", text)
        self.assertIn("casework_fixture_html -X experimental --ensure-time --test-threads=1",
                      text)

    def test_every_console_report_stays_as_it_is(self):
        def read(page: str) -> None:
            with open(page, "rb") as f:
                read_page(self, f.read())
        check_consoles_unchanged(self, "CASEWORK_REPORT_HTML", ".html", read)

    def test_markup_in_names_and_output_is_text(self):
        _, page = self.page_of(HTML_ARGS, HTML_ENV)
        reader = read_page(self, page)
        # Read back as text, each is what the case wrote (control characters
        # and broken bytes as U+FFFD), and none of it became markup.
        names, _ = page_cases(reader)
        self.assertIn('<script>alert("name")</script>', names)
        self.assertIn("]]> 'in' a \"name\"", names)
        self.assertIn("broken \ufffd\ufffd and \ufffd( in a name", names)
        [output] = [d["pre"][-1] for d in reader.details
                    if d["summary"].startswith("failed fails_with_markup")]
        self.assertTrue(output.startswith(
            '<script>alert("out")</script> ]]> <!-- comment -->\n'
            "controls: \ufffd \ufffd[31mred\ufffd[0m \ufffd and broken: \ufffd\ufffd \ufffd(\n"),
            output)
        for raw in (b"<script>alert", b"<!-- comment", b"]]>", b"\x01", b"\x1b", b"\x7f",
                    b"\x07"):
            self.assertNotIn(raw, page, raw)

    def test_unwritable_path_is_an_output_error_after_the_whole_report(self):
        missing = os.path.join(self.workdir, "no_such_dir", "page.html")
        without = run_html(HTML_ARGS, HTML_ENV, None)
        result = run_html(HTML_ARGS, HTML_ENV, missing)
        self.assertEqual(result.stdout, without.stdout)
        self.assertEqual(result.stderr,
                         without.stderr + io_error(f"cannot write CASEWORK_REPORT_HTML "
                                                   f"{missing}: {os.strerror(2)}"))
        self.assertEqual(result.status, 101)

    def test_written_on_every_run_end(self):
        passing = ["--skip", "aborts", "--skip", "fails", "--skip", "runs_too_long"]
        table = [
            # (what ends the run, arguments, environment, status, outcomes)
            ("all passed", ["--test-threads=1"] + passing, FIXED_CLOCK, 0,
             {n: o for n, o in HTML_CASES.items() if o in ("passed", "ignored")}),
            ("fail fast", ["-X", "experimental", "--fail-fast", "--test-threads=1", "aborts",
                           "fails_with_markup"],
             HTML_ENV, 101, {"aborts": "crashed", "fails_with_markup": "not run"}),
            ("nothing selected", ["no such case"], FIXED_CLOCK, 0, {}),
            ("parallel, with a crash", ["--test-threads=3"], {}, 101,
             {**HTML_CASES, "runs_too_long": "passed"}),
        ]
        for what, args, env, status, outcomes in table:
            with self.subTest(what):
                result, page = self.page_of(args, env)
                self.assertEqual(result.status, status, result.stderr)
                reader = read_page(self, page)
                names, cases = page_cases(reader)
                self.assertEqual(len(names), len(outcomes))
                self.assertEqual(cases, outcomes)
        with self.subTest("the report cannot be written"):
            page = self.path("closed.html")
            result = run(CONFIG.html, ["--test-threads=1"] + passing,
                         {**FIXED_CLOCK, "CASEWORK_REPORT_HTML": page}, raw=True, closed=(1,))
            self.assertEqual(result.status, 101)
            self.assertIn(b"error: io error when listing tests: ", result.stderr)
            with open(page, "rb") as f:
                read_page(self, f.read())
        with self.subTest("a listing writes no page"):
            page = self.path("listing.html")
            self.assertEqual(run_html(["--list"], {}, page).status, 0)
            self.assertFalse(os.path.exists(page))

    def test_the_page_is_the_same_without_the_parent(self):
        # The child writes the page of a run that ends normally, as the one
        # process of an unsupervised run does: byte for byte the same.
        _, supervised = self.page_of(HTML_ARGS, HTML_ENV, "supervised.html")
        _, alone = self.page_of(HTML_ARGS, {**HTML_ENV, "CASEWORK_SUPERVISE": "0"}, "alone.html")
        self.assertEqual(golden_form(HTML_GOLDEN.name, alone),
                         golden_form(HTML_GOLDEN.name, supervised))
        self.assertEqual(golden_form(HTML_GOLDEN.name, alone), HTML_GOLDEN.read_bytes())

    def test_wide_run_is_bounded(self):
        result, page = self.wide_page()
        self.assertEqual(result.status, 101)
        reader = read_page(self, page)
        names, cases = page_cases(reader)
        self.assertEqual(len(names), 10_000)
        self.assertEqual(names, [f"case_{i:05}" for i in range(10_000)])
        self.assertEqual(sum(o == "failed" for o in cases.values()), 10)
        # The timeline counts every case, in at most two shapes per pixel column and lane.
        self.assertEqual(sum(int(s.get("data-cases", "1")) for s in reader.shapes), 10_000)
        self.assertLessEqual(len(reader.shapes), 4 * 1000)
        # About a hundred bytes for each row of the table of every case, and
        # the rest bounded by the timeline's size.
        self.assertLess(len(page), 10_000 * 200 + 4 * 1000 * 300)

    # The 10,000-case run, made once for the tests that read it (under wine
    # it takes a while).
    wide: tuple[Result, bytes] | None = None

    def wide_page(self) -> tuple[Result, bytes]:
        if HtmlReportTest.wide is None:
            HtmlReportTest.wide = self.page_of(["--test-threads=4"],
                                               {"FIXTURE_HTML_CASES": "10000"}, "wide.html",
                                               timeout=240)
        result, page = HtmlReportTest.wide
        with open(self.path("wide.html"), "wb") as f:
            f.write(page)
        return result, page

    def test_browser_draws_the_pages(self):
        browser = chromium()
        if browser is None:
            self.skipTest("chromium is not installed: the pages are not drawn in a browser here")
        _, golden = self.page_of(HTML_ARGS, HTML_ENV, "golden.html")
        _, wide = self.wide_page()
        for name, bound in (("golden.html", 60), ("wide.html", 60)):
            with self.subTest(name):
                profile = tempfile.mkdtemp(prefix="casework_chromium_", dir=self.workdir)
                shot = self.path(name + ".png")
                argv = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                        "--disable-background-networking", "--disable-component-update",
                        "--disable-sync", f"--user-data-dir={profile}",
                        "--window-size=1200,1600", f"--screenshot={shot}",
                        Path(self.path(name)).as_uri()]
                if os.geteuid() == 0:
                    argv.insert(1, "--no-sandbox")  # chromium refuses root without it
                start = time.monotonic()
                proc = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE, timeout=limit(bound + 30), check=False)
                seconds = time.monotonic() - start
                self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
                self.assertLess(seconds, bound)
                with open(shot, "rb") as f:
                    width, height, rows = png_pixels(f.read())
                self.assertEqual((width, height), (1200, 1600))
                pixels = [row[i:i + 3] for row in rows for i in range(0, len(row), 3)]
                white = sum(p == b"\xff\xff\xff" for p in pixels)
                self.assertLess(white, len(pixels) * 0.97, "the page is not blank")
                # The timeline's passed colour is on the screen: the SVG was drawn.
                self.assertGreater(sum(p == b"\x43\xa0\x47" for p in pixels), 100)
        with self.subTest("the tables sort in the browser"):
            # A click on the head of the column "Time" sorts by time, a second
            # one reverses; the outcome column sorts failures first.
            clicks = self.path("clicked.html")
            with open(clicks, "wb") as f:
                f.write(golden.replace(b"</body>", b"<script>var h=document.querySelectorAll("
                                       b"'#cases th');h[4].click();h[4].click();"
                                       b"document.querySelectorAll('#slowest th')[2].click();"
                                       b"</script></body>"))
            profile = tempfile.mkdtemp(prefix="casework_chromium_", dir=self.workdir)
            argv = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update",
                    "--disable-sync", f"--user-data-dir={profile}", "--dump-dom",
                    Path(clicks).as_uri()]
            if os.geteuid() == 0:
                argv.insert(1, "--no-sandbox")
            proc = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=limit(90), check=False)
            self.assertEqual(proc.returncode, 0, proc.stderr[-2000:])
            reader = PageReader(self)
            reader.feed(proc.stdout.decode("utf-8"))
            times = [int(row[4][0]["data-k"]) for row in reader.tables["cases"]]
            self.assertEqual(times, sorted(times, reverse=True))
            self.assertEqual(reader.tables["cases"][0][1][1], "runs_too_long")
            outcomes = [row[2][1] for row in reader.tables["slowest"]]
            self.assertEqual(outcomes[:3], ["crashed", "failed", "failed"])

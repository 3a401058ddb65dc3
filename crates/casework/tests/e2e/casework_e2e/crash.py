"""Crashing cases (casework_fixture_crash): each reported as failed, in every
format, serial and parallel, and the run goes on."""

from __future__ import annotations

import os
import re
import tempfile
import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, FIXED_CLOCK, from_text_mode, host_path, run
from casework_e2e.fixtures import (
    CRASH_CASES, CRASH_ON_REQUEST, CRASH_SOURCE, CRASH_TABLE, CRASH_UB_DIAGNOSED, case_location,
    crash_listed, crash_numbers, crash_outcome, crash_run_cases)
from casework_e2e.golden import (
    BACKTRACE_NOTE, TRIMMED_NOTE, Ended, check_json_lines, check_junit, json_escape, json_report,
    junit_report, page_cases, pretty_report, read_page, running, summary, terse_report,
    trace_names)


def hint_owner(stdout: bytes, json_text: bool = False) -> str:
    """The case whose failure report was the first of the process (it carries
    the stack-trace hint): in a parallel run, whichever reported first."""
    note = BACKTRACE_NOTE.rstrip(b"\n")
    if json_text:
        note = json_escape(note)
    owners = []
    for name in CRASH_TABLE:
        quoted = b"thread '" + name.encode() + b"'"
        at = stdout.find(quoted)
        while at >= 0:
            end = stdout.find(b"thread '", at + 1)
            block = stdout[at:end if end >= 0 else len(stdout)]
            if note in block and name not in owners:
                owners.append(name)
            at = stdout.find(quoted, at + 1)
    return owners[0] if len(owners) == 1 else f"<{len(owners)} reports carry the hint>"


class CrashTest(unittest.TestCase):
    """Cases that crash the process fail with a report of the crash, and the
    run goes on and ends with a complete report in every format."""

    def setUp(self):
        if not CONFIG.crash:
            self.skipTest("no --crash given")
        self.listed = crash_listed()
        self.run_cases = crash_run_cases(self.listed)
        self.numbers = crash_numbers(self.run_cases)

    def ended_in(self, order: list[str], hint: str) -> list[Ended]:
        return [Ended(n, "ignored", b"") if n in CRASH_ON_REQUEST else
                crash_outcome(n, self.numbers[n], n == hint) for n in order]

    def first_failure(self, order: list[str]) -> str:
        return next(n for n in order if n in self.run_cases and CRASH_CASES[n][1] != b"")

    def order_of_results(self, stdout: bytes, pattern: bytes) -> list[str]:
        return [m.decode() for m in re.findall(pattern, stdout, re.M)]

    def test_only_the_undefined_behaviour_sanitizer_build_leaves_cases_out(self):
        left_out = CRASH_UB_DIAGNOSED if CONFIG.ub_sanitizer else set()
        self.assertEqual(self.listed, [n for n in CRASH_TABLE if n not in left_out])

    def test_pretty_serial(self):
        result = run(CONFIG.crash, ["--test-threads=1"], FIXED_CLOCK)
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, True), b"", 101))

    def test_pretty_serial_show_output(self):
        result = run(CONFIG.crash, ["--test-threads=1", "--show-output"], FIXED_CLOCK)
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, True, True), b"", 101))

    def test_pretty_parallel(self):
        result = run(CONFIG.crash, ["--test-threads=4"], FIXED_CLOCK)
        order = self.order_of_results(result.stdout, rb"^test ([a-z_]+) \.\.\. ")
        self.assertEqual(sorted(order), self.listed, result.stdout)
        ended = self.ended_in(order, hint_owner(result.stdout))
        self.assertEqual((result.stdout, result.stderr, result.status),
                         (pretty_report(len(self.listed), ended, False), b"", 101))

    def test_terse_serial_and_parallel(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-q", "--test-threads=" + threads], FIXED_CLOCK)
                order = self.listed
                if threads != "1":
                    # The order of the results: failures name themselves; of
                    # the marks only their number is seen, and passing and
                    # ignored marks are told apart by the failures between them.
                    order = self.terse_order(result.stdout)
                hint = hint_owner(result.stdout) if threads != "1" else self.first_failure(order)
                ended = self.ended_in(order, hint)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (terse_report(len(self.listed), ended), b"", 101))

    def terse_order(self, stdout: bytes) -> list[str]:
        """A completion order consistent with a terse report: the failed cases
        where their lines stand; in each run of marks the passing ("."), then
        the ignored ("i") cases, each group in table order, as they are seen."""
        body = stdout.split(b"\nfailures:\n", 1)[0].split(b"tests\n", 1)[-1]
        marks = []
        for line in filter(None, body.split(b"\n")):
            if line.endswith(b" --- FAILED"):
                marks.append(line[:-len(b" --- FAILED")].decode())
            else:
                marks.extend(chr(c) for c in line.split(b" ")[0])
        ok = [n for n in self.run_cases if CRASH_CASES[n][1] == b""]
        ignored = [n for n in self.listed if n in CRASH_ON_REQUEST]
        order = []
        for mark in marks:
            if mark == ".":
                order.append(ok.pop(0) if ok else "<extra .>")
            elif mark == "i":
                order.append(ignored.pop(0) if ignored else "<extra i>")
            else:
                order.append(mark)
        return order

    def test_json_serial_and_parallel(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-X", "experimental", "--format=json",
                                            "--test-threads=" + threads],
                             {**EXPERIMENTAL, **FIXED_CLOCK})
                events = check_json_lines(self, result.stdout)
                sequence = [("started" if e.get("event") == "started" else "ended", e["name"])
                            for e in events if e.get("type") == "test"]
                self.assertEqual(sorted(n for k, n in sequence if k == "started"), self.listed)
                hint = (hint_owner(result.stdout, json_text=True) if threads != "1"
                        else self.first_failure(self.listed))
                outcomes = {e.name: e for e in self.ended_in(self.listed, hint)}
                expected = json_report(len(self.listed),
                                       [(kind, outcomes[name]) for kind, name in sequence])
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 101))

    def test_junit_serial_and_parallel_valid_against_the_schema(self):
        for threads in ("1", "4"):
            with self.subTest(threads=threads):
                result = run(CONFIG.crash, ["-X", "experimental", "--format=junit",
                                            "--test-threads=" + threads],
                             {**EXPERIMENTAL, **FIXED_CLOCK})
                order = [m.decode() for m in re.findall(rb'<testcase classname="unit" name="'
                                                        rb'([a-z_]+)"', result.stdout)]
                self.assertEqual(sorted(order), self.run_cases)
                hint = (hint_owner(result.stdout) if threads != "1"
                        else self.first_failure(self.listed))
                ignored = [Ended(n, "ignored", b"") for n in CRASH_ON_REQUEST]
                expected = junit_report(len(self.listed), self.ended_in(order, hint) + ignored)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (expected, b"", 101))
                check_junit(self, result.stdout)

    def test_logfile_records_every_case(self):
        with tempfile.TemporaryDirectory() as workdir:
            log = os.path.join(workdir, "crash.log")
            result = run(CONFIG.crash, ["--logfile", log, "-q", "--test-threads=1"],
                         FIXED_CLOCK)
            with open(log, "rb") as f:
                logged = from_text_mode(f.read())
        ended = self.ended_in(self.listed, self.first_failure(self.listed))
        self.assertEqual(logged, b"".join(e.word.encode() + b" " + e.name.encode() + b"\n"
                                          for e in ended))
        self.assertEqual((result.stderr, result.status), (b"", 101))

    def traced_crash(self, program: str, name: str, trace: str,
                     trimmed: bool | None = None, page: str | None = None) -> list[bytes]:
        """Runs the case `name` alone with CASEWORK_BACKTRACE=`trace` (and
        the HTML page written to `page`, when given): its report is the crash
        report with a stack trace after the message (the short one trimmed to
        the case body, with the note saying so, unless `trimmed` says
        otherwise); returns the trace's frame names."""
        ignored = ["--ignored"] if name in CRASH_ON_REQUEST else []
        env = {**FIXED_CLOCK, "CASEWORK_BACKTRACE": trace}
        if page is not None:
            env["CASEWORK_REPORT_HTML"] = page
        result = run(program, ignored + ["--test-threads=1", "--exact", name], env)
        printed, message = CRASH_CASES[name]
        if isinstance(message, tuple):
            message = message[1] if CONFIG.windows else message[0]
        line, col = case_location(CRASH_SOURCE, name)
        head = (running(1) + b"test " + name.encode() + b" ... FAILED\n\nfailures:\n\n"
                b"---- " + name.encode() + b" stdout ----\n" + printed + b"\nthread '" +
                name.encode() + b"' (2) failed at " + host_path(CRASH_SOURCE).encode() +
                b":%d:%d:\n" % (line, col) + message + b"\nstack backtrace:\n")
        tail = (b"\n\nfailures:\n    " + name.encode() + b"\n" +
                summary(0, 1, 0, len(self.listed) - 1, b"0.00"))
        if trimmed is None:
            trimmed = trace != "full"
        if trimmed:
            tail = TRIMMED_NOTE + tail
        self.assertEqual((result.stderr, result.status), (b"", 101))
        self.assertTrue(result.stdout.startswith(head), result.stdout)
        self.assertTrue(result.stdout.endswith(tail), result.stdout)
        return trace_names(self, result.stdout[len(head):len(result.stdout) - len(tail)])

    def test_a_crash_with_the_backtrace_setting_shows_where_it_happened(self):
        # Per case, the last frames of the short trace (name prefixes), which
        # ends with the case body; with `whole`, they are all of it.
        body = lambda name: name.encode() + b"_case_body()+0x"
        expected = {
            "segfaults": ([b"(anonymous namespace)::write_through_null()+0x", body("segfaults")],
                          True),
            "divides_by_zero": ([body("divides_by_zero")], True),
            "traps": ([body("traps")], True),
            "aborts": ([b"abort+0x", body("aborts")], False),
            "terminates_with_no_exception": (
                [b"std::terminate()+0x", body("terminates_with_no_exception")], False),
            "terminates_in_noexcept": (
                [b"(anonymous namespace)::throw_runtime_error()+0x",
                 b"(anonymous namespace)::throw_runtime_error_through_noexcept()+0x",
                 body("terminates_in_noexcept")], False),
        }
        for program in filter(None, (CONFIG.crash, CONFIG.crash_static)):
            for name, (last, whole) in expected.items():
                if name not in self.listed:
                    continue
                with self.subTest(program=program, case=name):
                    short = self.traced_crash(program, name, "1")
                    if whole:
                        self.assertEqual(len(short), len(last), short)
                    self.assertGreaterEqual(len(short), len(last), short)
                    for shown, prefix in zip(short[-len(last):], last):
                        self.assertTrue(shown.startswith(prefix), (prefix, short))
                    # None of the crash handler's own frames.
                    self.assertFalse([n for n in short if b"casework::" in n], short)
                    # The whole trace: the same frames, then on through the harness.
                    full = self.traced_crash(program, name, "full")
                    self.assertEqual(full[:len(short)], short)
                    self.assertTrue([n for n in full[len(short):] if b"invoke_body" in n], full)

    def test_a_crash_whose_stack_cannot_be_walked_shows_the_frames_found_before(self):
        # The case's stack pointer points nowhere: the walk faults past the
        # crashed frame, and the report shows that frame alone.
        if CONFIG.windows:
            self.skipTest("the case only aborts on Windows")
        if CONFIG.thread_sanitizer:
            self.skipTest("the thread sanitizer blocks the walk's fault, which ends the process")
        for program in filter(None, (CONFIG.crash, CONFIG.crash_static)):
            with self.subTest(program=program):
                names = self.traced_crash(program, "crashes_without_a_stack", "1", False)
                self.assertEqual(len(names), 1, names)
                self.assertTrue(names[0].startswith(b"crashes_without_a_stack_case_body()+0x"),
                                names)

    def test_a_crash_that_the_parent_reports_shows_where_it_happened(self):
        # The case aborts holding the loader's lock for good, which the
        # child's lookup of the frames' names then waits for: the child never
        # reports the crash, and 3 s later the parent kills it and reports the
        # crash itself, with the frames that the crashed thread noted.
        if not CONFIG.supervised:
            self.skipTest("runs get no supervising parent on Windows yet")
        if CONFIG.windows:
            self.skipTest("the case only aborts on Windows")
        if CONFIG.sanitized:
            self.skipTest("a sanitizer's own walk of the loaded objects")
        # The HTML page shows it crashed, as the console report does.
        with tempfile.TemporaryDirectory() as work:
            page = os.path.join(work, "page.html")
            names = self.traced_crash(CONFIG.crash, "aborts_holding_the_loader_lock", "1",
                                      page=page)
            with open(page, "rb") as f:
                _, cases = page_cases(read_page(self, f.read()))
        self.assertEqual(cases, {"aborts_holding_the_loader_lock": "crashed"})
        self.assertTrue(names[-1].startswith(b"aborts_holding_the_loader_lock_case_body()+0x"),
                        names)
        for caller in (b"dl_iterate_phdr+0x", b"(anonymous namespace)::abort_in_the_walk("):
            self.assertTrue([n for n in names if n.startswith(caller)], (caller, names))

    def test_a_crash_report_names_the_open_section_and_contexts(self):
        result = run(CONFIG.crash, ["--ignored", "--test-threads=1", "--exact",
                                    "aborts_in_a_section"], FIXED_CLOCK)
        line, col = case_location(CRASH_SOURCE, "aborts_in_a_section")
        report = (b"\nthread 'aborts_in_a_section' (2) failed at " +
                  host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                  b"the case aborted (SIGABRT)\nsection: load\ncontext: row 7 of a b\n" + BACKTRACE_NOTE)
        expected = (running(1) + b"test aborts_in_a_section ... FAILED\n\nfailures:\n\n"
                    b"---- aborts_in_a_section stdout ----\n" + report +
                    b"\n\nfailures:\n    aborts_in_a_section\n" +
                    summary(0, 1, 0, len(self.listed) - 1, b"0.00"))
        self.assertEqual((result.stdout, result.stderr, result.status), (expected, b"", 101))

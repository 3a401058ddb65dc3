"""What the fixture programs hold: their table sizes, the crash and ends
fixtures' cases and what each must report, and where a case sits in its source."""

from __future__ import annotations

from casework_e2e.support import CONFIG, HERE, host_path, run
from casework_e2e.golden import BACKTRACE_NOTE, Ended, source_location, xml_read_text


FIXTURE_TABLE_SIZE = 33


def tc_line(source: str, name: str) -> int:
    """The line of `source` on which TC(name...) stands."""
    root = HERE.parents[3]
    for number, line in enumerate((root / source).read_text().splitlines(), start=1):
        if line.startswith(f"TC({name})") or line.startswith(f"TC({name},"):
            return number
    raise AssertionError(f"TC({name}) not found in {source}")


# The fixture's run with everything captured: each case's outcome and message.
FIXTURE_FAILURES = {
    "eq_count_fails": "assertion `left == right` failed\n  left: 3\n right: 4",
    "eq_list_fails": ("assertion `left == right` failed\n"
                      "  left: [\"say \\\"hi\\\"\", \"back\\\\slash\", \"tab\\tbell\\u{7}\"]\n"
                      " right: [\"x\"]"),
    "odd_message_fails": xml_read_text(
        b"odd \"q\" \\ a]]>b <?x \x01 \x1b \x7f \xff\xfe nul \0 end".decode("utf-8", "replace")),
    "prints_both_and_fails": "assertion `left == right` failed\n  left: 1\n right: 2",
    "should_fail_but_passes": "test did not fail as expected",
    "should_fail_text_mismatch": (
        "test failed, but its failure message did not contain the expected text\n"
        "  failure message: \"assertion `left == right` failed\\n  left: 1\\n right: 2\"\n"
        "    expected text: \"no such words\""),
    "soft_checks_fails": ("assertion `left == right` failed\n  left: 1\n right: 0\n"
                          "(and 2 more failures)"),
    "throws_std_exception": "the case threw std::runtime_error: boom: \"quoted\" \\ text",
    "row_counts_words::wrong_count_fails": "assertion `left == right` failed\n  left: 3\n right: 2",
    "shared_fixture_build_fails": "the shared fixture Broken could not be built: no \"disk\"",
    "shared_fixture_build_fails_again": ("the shared fixture Broken could not be built: "
                                         "no \"disk\""),
}

FIXTURE_SKIPPED = {"ignored_plain": "ignored",
                   "ignored_with_reason": "waits for \"upstream\" <fix> \\ later",
                   "skips_at_run_time": "needs a \"network\" <link> & more"}

FAULTS_SOURCE = "crates/casework/tests/e2e/fixture_faults.cpp"

CRASH_SOURCE = "crates/casework/tests/e2e/fixture_crash.cpp"
CRASH_TABLE = ["aborts", "aborts_after_returning", "aborts_holding_the_loader_lock",
               "aborts_in_a_section", "crashes_without_a_stack", "divides_by_zero",
               "fails_a_check", "held_lock_crashes", "held_lock_waits", "overflows_stack",
               "own_thread_crashes", "passes", "segfaults", "stdout_lock_crashes",
               "terminates_in_noexcept", "terminates_with_int", "terminates_with_no_exception",
               "traps", "zz_passes_last"]
# Left out under the undefined-behaviour sanitizer, which diagnoses them itself.
CRASH_UB_DIAGNOSED = {"divides_by_zero", "segfaults"}
# Run only when asked for (marked ignored).
CRASH_ON_REQUEST = {"aborts_after_returning", "aborts_holding_the_loader_lock",
                    "aborts_in_a_section", "crashes_without_a_stack", "held_lock_crashes",
                    "held_lock_waits", "own_thread_crashes", "stdout_lock_crashes"}


def crash_cause(posix: bytes, windows: bytes) -> tuple[bytes, bytes]:
    """A crash message that names a signal on POSIX and an exception code on Windows."""
    return posix, windows


# What each case prints before it ends, and how it ends: a crash message (its
# failure report names the case's own location), a failed check, or nothing.
CRASH_CASES = {
    "aborts": (b"about to abort\n", b"the case aborted (SIGABRT)"),
    "aborts_holding_the_loader_lock": (b"", b"the case aborted (SIGABRT)"),
    "crashes_without_a_stack": (b"", crash_cause(
        b"the case crashed: signal 4 (SIGILL, illegal instruction)",
        b"the case aborted (SIGABRT)")),
    "divides_by_zero": (b"about to divide by zero\n", crash_cause(
        b"the case crashed: signal 8 (SIGFPE, arithmetic error)",
        b"the case crashed: exception 0xC0000094 (integer division by zero)")),
    "fails_a_check": (b"a failing neighbour\n", None),
    "overflows_stack": (b"about to overflow the stack\n", b"the case overflowed its stack"),
    "passes": (b"a passing neighbour\n", b""),
    "segfaults": (b"about to write through a null pointer\non stderr too\n", crash_cause(
        b"the case crashed: signal 11 (SIGSEGV, invalid memory access)",
        b"the case crashed: exception 0xC0000005 (access violation)")),
    "terminates_in_noexcept": (b"", b"std::terminate was called: escaped \"noexcept\""),
    "terminates_with_int": (
        b"", b"std::terminate was called: the active exception is not a std::exception"),
    "terminates_with_no_exception": (
        b"", b"std::terminate was called without an active exception"),
    "traps": (b"", crash_cause(b"the case crashed: signal 4 (SIGILL, illegal instruction)",
                               b"the case crashed: exception 0xC000001D (illegal instruction)")),
    "zz_passes_last": (b"", b""),
}


def crash_listed() -> list[str]:
    """The cases of this build's crash fixture: under the undefined-behaviour
    sanitizer it leaves out the crashes that the sanitizer diagnoses itself."""
    result = run(CONFIG.crash, ["--list", "--format=terse", "--include-ignored"])
    return [line.split(b": ")[0].decode() for line in result.stdout.splitlines()
            if line.endswith(b": test")]


def case_location(source: str, name: str) -> tuple[int, int]:
    """The descriptor's location of the case `name`: the line of "TC(name" and
    the column of the name on it."""
    root = HERE.parents[3]
    for number, line in enumerate((root / source).read_text().splitlines(), start=1):
        for end in (")", ","):
            at = line.find("TC(" + name + end)
            if at >= 0:
                return number, at + 4
    raise AssertionError(f"case {name} not found in {source}")


def crash_report(name: str, number: int, message: bytes, hint: bool) -> bytes:
    line, col = case_location(CRASH_SOURCE, name)
    return (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
            host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) + message + b"\n" +
            (BACKTRACE_NOTE if hint else b""))


def crash_outcome(name: str, number: int, hint: bool) -> Ended:
    printed, message = CRASH_CASES[name]
    if isinstance(message, tuple):
        message = message[1] if CONFIG.windows else message[0]
    if message is None:
        line, col = source_location(CRASH_SOURCE, "NEIGHBOUR_CHECK", "casework::eq")
        report = (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
                  host_path(CRASH_SOURCE).encode() + b":%d:%d:\n" % (line, col) +
                  b"assertion `left == right` failed\n  left: 1\n right: 2\n" +
                  (BACKTRACE_NOTE if hint else b""))
        return Ended(name, "failed", printed + report)
    if message == b"":
        return Ended(name, "ok", printed)
    return Ended(name, "failed", printed + crash_report(name, number, message, hint))


def crash_numbers(names: list[str]) -> dict[str, int]:
    """Thread numbers: the main thread is 1, cases get the next in start order."""
    return {name: number for number, name in enumerate(names, start=2)}


def crash_run_cases(listed: list[str]) -> list[str]:
    return [n for n in listed if n not in CRASH_ON_REQUEST]


def crash_outcome_with(name: str, numbers: dict[str, int], printed: bytes, message: bytes,
                       hint: bool) -> Ended:
    return Ended(name, "failed", printed + crash_report(name, numbers[name], message, hint))


ENDS_SOURCE = "crates/casework/tests/e2e/fixture_ends.cpp"
ENDS_STEPS = ["step_%02d" % n for n in range(20)]  # even ones pass, odd ones fail
# How each case other than the steps ends when it runs alone: its captured
# output and the message of its failure (b"": it passes; None: its check fails).
ENDS_CASES = {
    "a_passes": (b"a passing neighbour\n", b""),
    "exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "exits_with_101": (b"", b"the case ended the process with exit status 101"),
    "fails_a_check": (b"a failing neighbour\n", None),
    "forks_a_child_that_aborts": (b"", b""),
    "forks_a_child_that_exits": (b"", b""),
    "is_killed": (b"", b"the process was killed by signal 9 (SIGKILL) while this case ran"),
    "quick_exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "underscore_exits_with_0": (b"", b"the case ended the process with exit status 0"),
    "z_passes": (b"", b""),
}
ENDS_TAMPERING = ["tampers_with_cout_buffer", "tampers_with_cout_format", "tampers_with_cout_state"]
ENDS_LEFT_THREAD = ["leaves_a_thread_writing", "waits_for_the_thread_left_writing"]
ENDS_PAST_STREAMS = "writes_past_the_streams"
ENDS_LEFT_PROCESS = "leaves_a_process_running"
# Cases that end the process beside others, and the message each fails with.
ENDS_BESIDE_OTHERS = {
    "waits_then_exits_with_1": b"the case ended the process with exit status 1",
    "waits_then_underscore_exits_with_3": b"the case ended the process with exit status 3",
    "waits_then_quick_exits_with_0": b"the case ended the process with exit status 0",
    "waits_then_is_killed": b"the process was killed by signal 9 (SIGKILL) while this case ran",
}
# Cases that write much (the number of lines each writes; odd ones fail), and
# the case after them that ends the process as FIXTURE_LOUD_END says.
ENDS_LOUD = {"loud_0": 48000, "loud_1": 8000, "loud_2": 8000, "loud_3": 8000, "loud_4": 8000,
             "loud_5": 8000}
ENDS_LOUD_END = "loud_6_ends_the_process"
ENDS_ON_REQUEST = {"never_returns", "crashes_with_standard_output_full", "tears_down_slowly",
                   "sleeps_with_signals_blocked", "stalls_with_standard_output_full",
                   *ENDS_TAMPERING, *ENDS_LEFT_THREAD, ENDS_PAST_STREAMS, ENDS_LEFT_PROCESS,
                   *ENDS_BESIDE_OTHERS, *ENDS_LOUD, ENDS_LOUD_END}
ENDS_POSIX = {"is_killed", "forks_a_child_that_aborts", "forks_a_child_that_exits",
              "crashes_with_standard_output_full", "sleeps_with_signals_blocked",
              "stalls_with_standard_output_full", ENDS_LEFT_PROCESS,
              "waits_then_quick_exits_with_0", "waits_then_is_killed"}
# Left out under the sanitizers (a fork in a process with threads can leave
# their locks taken in the child).
ENDS_FORKS = {"forks_a_child_that_aborts", "forks_a_child_that_exits"}


def ends_left_out() -> set[str]:
    """The cases of the ends fixture that this build leaves out."""
    return (ENDS_POSIX if CONFIG.windows else set()) | (ENDS_FORKS if CONFIG.sanitized else set())


def ends_table_size() -> int:
    """The number of cases in this platform's ends fixture."""
    return len((set(ENDS_CASES) | set(ENDS_STEPS) | ENDS_ON_REQUEST) - ends_left_out())


def ends_report(name: str, number: int, message: bytes, hint: bool, check: bool = False) -> bytes:
    """The failure report of a case of the ends fixture: at the case's name, or
    at its check."""
    if check:
        line, col = source_location(ENDS_SOURCE, "ENDS_CHECK", "casework::eq")
    else:
        line, col = case_location(ENDS_SOURCE, name)
    return (b"\nthread '" + name.encode() + b"' (%d) failed at " % number +
            host_path(ENDS_SOURCE).encode() + b":%d:%d:\n" % (line, col) + message + b"\n" +
            (BACKTRACE_NOTE if hint else b""))


def ends_outcome(name: str, number: int, hint: bool) -> Ended:
    printed, message = ENDS_CASES[name]
    if message == b"":
        return Ended(name, "ok", printed)
    if message is None:
        return Ended(name, "failed", printed + ends_report(
            name, number, b"assertion `left == right` failed\n  left: 1\n right: 2", hint, True))
    return Ended(name, "failed", printed + ends_report(name, number, message, hint))

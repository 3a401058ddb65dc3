// The report of a crashed case: where its thread was, shown and trimmed as a failed check's trace.
#include <cstdint>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "checks/failure_report.hpp"
#include "support/host_path.hpp"

namespace crash_report {
namespace {

using namespace casework;
using namespace casework::checks;

// Expected only in the first report of a FailureReports object that has no backtrace setting; its
// second report leaves it out.
constexpr const char* hint =
    "note: run with `CASEWORK_BACKTRACE=1` environment variable to display a stack trace\n";
constexpr const char* no_trace =
    "note: no stack trace: the failure was seen from outside the case's thread\n";
// Follows a trace only when frames were really cut, so the expected text for "full" or for an
// unknown body return ends at the last frame.
constexpr const char* trimmed =
    "note: frames outside the case body are left out; run with `CASEWORK_BACKTRACE=full` to "
    "see every frame\n";

const FailureLocation at{"crates/casework/tests/e2e/fixture_crash.cpp", 88, 4};
const FailingThread thread{"segfaults", 3};

std::string head(const std::string& message) {
  return "\nthread 'segfaults' (3) failed at " +
         testing::host("crates/casework/tests/e2e/fixture_crash.cpp") + ":88:4:\n" + message + "\n";
}

// Addresses in no module: each frame is named by its bare address.
void* address(std::uintptr_t value) { return reinterpret_cast<void*>(value); }
// Innermost frame first, so the index printed in a trace is the position here. The body's return
// address 0x30 sits at index 2: a trimmed trace keeps 0x10 and 0x20 and drops 0x30 and 0x40.
const std::vector<void*> frames{address(0x10), address(0x20), address(0x30), address(0x40)};
constexpr std::uintptr_t body_return = 0x30;

FakeEnvironment with_backtrace(const char* setting) {
  FakeEnvironment env;
  env.set("CASEWORK_BACKTRACE", setting);
  return env;
}

TC(the_short_trace_ends_with_the_case_body_s_frame) {
  const FakeEnvironment env = with_backtrace("1");
  FailureReports reports(env);
  // The context text brings its own newline and lands between the message and the trace.
  eq(reports.compose_crashed(thread, at, "the case crashed", frames, body_return, "context: x\n"),
     head("the case crashed") + "context: x\nstack backtrace:\n   0: 0x10\n   1: 0x20\n" + trimmed);
}

TC(the_full_trace_shows_every_frame) {
  const FakeEnvironment env = with_backtrace("full");
  FailureReports reports(env);
  eq(reports.compose_crashed(thread, at, "m", frames, body_return),
     head("m") + "stack backtrace:\n   0: 0x10\n   1: 0x20\n   2: 0x30\n   3: 0x40\n");
}

TC(a_trace_without_the_body_s_caller_is_not_trimmed) {
  const FakeEnvironment env = with_backtrace("1");
  FailureReports reports(env);
  // Neither 0 (no return address known) nor 0x50 (not in the list) matches a frame, so all four
  // frames are shown, without the trimming note, even though the setting is "1".
  for (const std::uintptr_t unknown : {std::uintptr_t{0}, std::uintptr_t{0x50}}) {
    const casework::context note("body return ", unknown);
    soft::eq(reports.compose_crashed(thread, at, "m", frames, unknown),
             head("m") + "stack backtrace:\n   0: 0x10\n   1: 0x20\n   2: 0x30\n   3: 0x40\n");
  }
}

TC(without_frames_the_note_says_that_there_is_no_trace) {
  const FakeEnvironment env = with_backtrace("1");
  FailureReports reports(env);
  // An empty frame list replaces the "stack backtrace:" heading too, not just the lines under it.
  eq(reports.compose_crashed(thread, at, "m", {}, body_return), head("m") + no_trace);
}

TC(without_the_backtrace_setting_the_frames_are_not_shown_and_the_first_report_has_the_hint) {
  const FakeEnvironment env;
  // Both reports must come from this one object, as it is what remembers that the hint was given.
  FailureReports reports(env);
  soft::eq(reports.compose_crashed(thread, at, "m", frames, body_return), head("m") + hint);
  soft::eq(reports.compose_crashed(thread, at, "n", frames, body_return), head("n"));
}

TC(end_at_body_cuts_before_the_harness_frame_that_called_the_body) {
  // end_at_body() shortens the vector in place and returns whether it cut, so each part of the
  // test works on its own copy of the shared frames.
  std::vector<void*> cut = frames;
  check(end_at_body(cut, body_return), "nothing was cut");
  soft::eq(cut, std::vector<void*>{address(0x10), address(0x20)});
  std::vector<void*> whole = frames;
  check(!end_at_body(whole, 0), "cut with no body return known");
  check(!end_at_body(whole, 0x50), "cut at an address not among the frames");
  // Two calls that found nothing to cut must leave the vector as it was.
  soft::eq(whole, frames);
}

}  // namespace
}  // namespace crash_report

// Control characters in what cases said and printed: the console reports and the log file
// show them escaped, their own colours as they are; JSON and JUnit keep the text in their own
// escapes.
#include <memory>
#include <sstream>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace control_characters {
namespace {

using namespace casework::report;
using casework::Case;
using casework::Format;
using casework::Outcome;
using casework::Tally;
using testing::BracketStyler;
using testing::completed;
using testing::make_case;

const Case kFails = make_case("fails");
const Case kPasses = make_case("passes");
const Case kSkips = make_case("skips");

// Clearing the screen, a C1 CSI, a carriage return and a broken byte; line
// breaks and a tab.
const std::string kFailedOutput = "a \x1b[2J b\n\tc \xc2\x9b d\r\n\xff";
const std::string kPassedOutput = "out \x1b[1m\tbold\n";
// A window title, and a line break that would forge a line of the report.
const std::string kReason = "why \x1b]0;t\x07\ntest result: ok";
const std::string kStray = "stray \x1b[2J";

// Output keeps its line breaks and tabs; a reason on the case's line is one line.
const std::string kFailedShown = "a \\u{1b}[2J b\n\tc \\u{9b} d\\r\n\xEF\xBF\xBD";
const std::string kPassedShown = "out \\u{1b}[1m\tbold\n";
const std::string kReasonShown = "why \\u{1b}]0;t\\u{7}\\ntest result: ok";

const std::string kSections = "\nsuccesses:\n\n---- passes stdout ----\n" + kPassedShown +
                              "\n\nsuccesses:\n    passes\n"
                              "\nfailures:\n\n---- fails stdout ----\n" +
                              kFailedShown + "\n\nfailures:\n    fails\n";
const std::string kStrayAndSummary =
    "\nstray output, written outside any running case:\nstray \\u{1b}[2J\n"
    "\ntest result: <red>FAILED</red>. 1 passed; 1 failed; 1 ignored; 0 measured; 0 filtered "
    "out; finished in 0.00s\n\n";

struct FormatCase {
  const char* label;
  Format format;
  std::string expected;
};

const FormatCase kEveryFormat[] = {
    {"pretty", Format::pretty,
     "\nrunning 3 tests\n"
     "test fails ... <red>FAILED</red>\n"
     "test passes ... <green>ok</green>\n"
     "test skips ... <yellow>ignored</yellow>, " +
         kReasonShown + "\n" + kSections + kStrayAndSummary},
    {"terse", Format::terse,
     "\nrunning 3 tests\n"
     "fails --- <red>FAILED</red>\n"
     "<green>.</green><yellow>i</yellow>" +
         kSections + "\nskipped:\n    skips: " + kReasonShown + "\n" + kStrayAndSummary},
    {"json", Format::json,
     "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 3 }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"fails\" }\n"
     "{ \"type\": \"test\", \"name\": \"fails\", \"event\": \"failed\", "
     "\"stdout\": \"a \\u001b[2J b\\n\\tc \xc2\x9b d\\r\\n\xEF\xBF\xBD\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"passes\" }\n"
     "{ \"type\": \"test\", \"name\": \"passes\", \"event\": \"ok\", "
     "\"stdout\": \"out \\u001b[1m\\tbold\\n\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"skips\" }\n"
     "{ \"type\": \"test\", \"name\": \"skips\", \"event\": \"ignored\", "
     "\"message\": \"why \\u001b]0;t\\u0007\\ntest result: ok\" }\n"
     "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, "
     "\"ignored\": 1, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0, "
     "\"stray_output\": \"stray \\u001b[2J\" }\n"},
};

TC(consoles_escape_what_cases_said_and_printed, casework::rows(kEveryFormat)) {
  const FormatCase& row = casework::row(kEveryFormat);
  std::ostringstream out;
  BracketStyler styler;
  ReportConfig config;
  config.format = row.format;
  config.serial = true;
  config.show_output = true;
  auto reporter = make_reporter(config, out, styler);
  reporter->run_start({.selected = 3, .shuffle_seed = std::nullopt});
  reporter->case_start(kFails);
  reporter->case_result(completed(kFails, Outcome::failed, kFailedOutput));
  reporter->case_start(kPasses);
  reporter->case_result(completed(kPasses, Outcome::ok, kPassedOutput));
  reporter->case_start(kSkips);
  reporter->case_result(completed(kSkips, Outcome::ignored, "", std::nullopt, kReason));
  Tally tally;
  tally.total = 3;
  tally.passed = 1;
  tally.failed = 1;
  tally.ignored = 1;
  tally.failures = {completed(kFails, Outcome::failed, kFailedOutput)};
  tally.passing_outputs = {completed(kPasses, Outcome::ok, kPassedOutput)};
  tally.stray_output = kStray;
  reporter->run_finish(tally);
  casework::soft::eq(out.str(), row.expected);
}

// The log file is read on a console too: each result stays one line.
TC(log_file_escapes_reasons_and_messages) {
  const Case ended = make_case("ended_early");
  std::ostringstream out;
  auto log = make_log_reporter(out);
  log->case_result(completed(kFails, Outcome::failed, kFailedOutput));
  log->case_result(completed(kSkips, Outcome::ignored, "", std::nullopt, kReason));
  log->case_result(completed(ended, Outcome::failed_with_message, "", std::nullopt,
                             "stopped \x1b[2J\nby \xc2\x85 a signal\t\xff"));
  casework::soft::eq(out.str(),
                     "failed fails\n"
                     "ignored: " +
                         kReasonShown +
                         " skips\n"
                         "failed: stopped \\u{1b}[2J\\nby \\u{85} a signal\\t\xEF\xBF\xBD "
                         "ended_early\n");
}

}  // namespace
}  // namespace control_characters

// A case that skip() ended, in every report format: counted as ignored, its reason beside it;
// a case that was not run stays as plain "ignored".

#include <memory>
#include <sstream>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace skip_report {
namespace {

using namespace casework::report;
using casework::Case;
using casework::Format;
using casework::Outcome;
using casework::Tally;
using testing::BracketStyler;
using testing::completed;
using testing::make_case;

// Runs one fixed pair of ignored cases, one without a reason and one with, through each report
// format and compares the whole output. The table pairs a format with its expected text, and a
// single test body sends the same events for whichever row it is given. A second test checks the
// same distinction in the log file's lines.
const Case kSkipped = make_case("needs_network");
const Case kNotRun = make_case("later");

// The expected text is a std::string because some rows are joined from a literal and kSummary.
struct SkipCase {
  const char* label;
  Format format;
  std::string expected;
};

// This must stay above the table, which copies it during initialisation; constants in one source
// file are initialised from top to bottom. A run with nothing but ignored cases still ends in a
// green "ok".
const std::string kSummary =
    "\ntest result: <green>ok</green>. 0 passed; 0 failed; 2 ignored; 0 measured; 0 filtered out; "
    "finished in 0.00s\n\n";

// The reason holds angle brackets, an ampersand and quotes, so each format shows its own escaping:
// none in pretty and terse, quotes only in JSON, and entities for all of them in JUnit. The
// captured output appears only in the JSON row. JUnit counts both cases as skipped but writes a
// testcase element only for the one with a reason.
const SkipCase kEveryFormat[] = {
    {"pretty", Format::pretty,
     "\nrunning 2 tests\n"
     "test later ... <yellow>ignored</yellow>\n"
     "test needs_network ... <yellow>ignored</yellow>, no <net> & \"dns\"\n" +
         kSummary},
    {"terse", Format::terse,
     "\nrunning 2 tests\n<yellow>i</yellow><yellow>i</yellow>\n"
     "skipped:\n    needs_network: no <net> & \"dns\"\n" +
         kSummary},
    {"json", Format::json,
     "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 2 }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"later\" }\n"
     "{ \"type\": \"test\", \"name\": \"later\", \"event\": \"ignored\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"needs_network\" }\n"
     "{ \"type\": \"test\", \"name\": \"needs_network\", \"event\": \"ignored\", "
     "\"stdout\": \"said \\\"hi\\\"\\n\", \"message\": \"no <net> & \\\"dns\\\"\" }\n"
     "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, "
     "\"ignored\": 2, \"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0 }\n"},
    {"junit", Format::junit,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
     "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"2\" skipped=\"2\" >"
     "<testcase classname=\"integration\" name=\"needs_network\" time=\"0\">"
     "<skipped message=\"no &lt;net&gt; &amp; &quot;dns&quot;\"/></testcase>"
     "<system-out/><system-err/></testsuite></testsuites>\n"}};

TC(shows_the_reason_of_a_skip_only, casework::rows(kEveryFormat)) {
  const SkipCase& row = casework::row(kEveryFormat);
  std::ostringstream out;
  BracketStyler styler;
  ReportConfig config;
  config.format = row.format;
  config.serial = true;
  auto reporter = make_reporter(config, out, styler);
  reporter->run_start({.selected = 2, .shuffle_seed = std::nullopt});
  // The case without a reason goes first, so the terse row shows two equal marks and then names
  // only needs_network under "skipped:".
  reporter->case_start(kNotRun);
  reporter->case_result(completed(kNotRun, Outcome::ignored));
  reporter->case_start(kSkipped);
  reporter->case_result(
      completed(kSkipped, Outcome::ignored, "said \"hi\"\n", std::nullopt, "no <net> & \"dns\""));
  Tally tally;
  tally.total = 2;
  tally.ignored = 2;
  reporter->run_finish(tally);
  casework::soft::eq(out.str(), row.expected);
}

// With a reason the line becomes "ignored: no network needs_network"; without one there is no
// colon.
TC(log_file_line) {
  std::ostringstream out;
  auto log = make_log_reporter(out);
  log->case_result(completed(kNotRun, Outcome::ignored));
  log->case_result(completed(kSkipped, Outcome::ignored, "", std::nullopt, "no network"));
  casework::soft::eq(out.str(), "ignored later\nignored: no network needs_network\n");
}

}  // namespace
}  // namespace skip_report

// Stray output (written outside any running case) in every report format: once, at the end, under
// a heading of its own; a run without it is written as before.

#include <sstream>
#include <string>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace stray_report {
namespace {

using namespace casework::report;
using casework::Case;
using casework::Format;
using casework::Outcome;
using casework::Tally;
using testing::BracketStyler;
using testing::completed;
using testing::make_case;

// Runs one passing case through each report format, with and without stray output in the tally,
// and compares the whole text. The expected strings are assembled from shared pieces, so a row
// with stray output differs from its counterpart without it only where that output belongs. The
// stray text reaches the reporter through run_finish alone, which is why it can appear only at the
// end.
const Case kCase = make_case("left_a_thread");

// Invalid UTF-8, a CDATA end, a quote and no closing line break.
const std::string kStray = "late \"one\"\n]]> and \xff";

struct StrayCase {
  const char* label;
  Format format;
  std::string stray;
  std::string expected;
};

// In the pretty and terse rows the summary follows the stray output, so the result stays at the
// very end.
const std::string kSummary =
    "\ntest result: <green>ok</green>. 1 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; "
    "finished in 0.00s\n\n";
// The leading line break gives a blank line in pretty, but in terse it only ends the row of marks.
const std::string kHeading = "\nstray output, written outside any running case:\n";
// This stops before the closing brace, so a row can add the stray_output field or close the object
// at once.
const std::string kJsonStart =
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 1 }\n"
    "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"left_a_thread\" }\n"
    "{ \"type\": \"test\", \"name\": \"left_a_thread\", \"event\": \"ok\" }\n"
    "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 1, \"failed\": 0, \"ignored\": 0, "
    "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": 0";
// This stops before system-out, the element that holds the stray text or stays empty.
const std::string kJunitStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
    "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"1\" skipped=\"0\" >"
    "<testcase classname=\"integration\" name=\"left_a_thread\" time=\"0\"/>";

// Pretty and terse add a line break when the text lacks one, while "one line\n" gets no second. In
// JUnit the text's own line break is written as &#xA; between two CDATA sections, and "]]>" is
// split so that "]]" ends one section and ">" starts the next, since a CDATA section cannot
// contain its own end mark. The invalid byte becomes EF BF BD throughout.
const StrayCase kEveryFormat[] = {
    {"pretty", Format::pretty, kStray,
     "\nrunning 1 test\ntest left_a_thread ... <green>ok</green>\n" + kHeading +
         "late \"one\"\n]]> and \xef\xbf\xbd\n" + kSummary},
    {"pretty_without", Format::pretty, "",
     "\nrunning 1 test\ntest left_a_thread ... <green>ok</green>\n" + kSummary},
    {"pretty_line_ended", Format::pretty, "one line\n",
     "\nrunning 1 test\ntest left_a_thread ... <green>ok</green>\n" + kHeading + "one line\n" +
         kSummary},
    {"terse", Format::terse, kStray,
     "\nrunning 1 test\n<green>.</green>" + kHeading + "late \"one\"\n]]> and \xef\xbf\xbd\n" +
         kSummary},
    {"terse_without", Format::terse, "", "\nrunning 1 test\n<green>.</green>" + kSummary},
    {"json", Format::json, kStray,
     kJsonStart + ", \"stray_output\": \"late \\\"one\\\"\\n]]> and \xef\xbf\xbd\" }\n"},
    {"json_without", Format::json, "", kJsonStart + " }\n"},
    {"junit", Format::junit, kStray,
     kJunitStart + "<system-out><![CDATA[late \"one\"]]>&#xA;<![CDATA[]]]]><![CDATA[> and "
                   "\xef\xbf\xbd]]></system-out><system-err/></testsuite></testsuites>\n"},
    {"junit_without", Format::junit, "",
     kJunitStart + "<system-out/><system-err/></testsuite></testsuites>\n"}};

TC(shows_stray_output_once_at_the_end, casework::rows(kEveryFormat)) {
  const StrayCase& row = casework::row(kEveryFormat);
  std::ostringstream out;
  BracketStyler styler;
  ReportConfig config;
  config.format = row.format;
  config.serial = true;
  auto reporter = make_reporter(config, out, styler);
  reporter->run_start({.selected = 1, .shuffle_seed = std::nullopt});
  reporter->case_start(kCase);
  // The case's own output appears in none of the expected texts, so it must not be mixed with the
  // stray output.
  reporter->case_result(completed(kCase, Outcome::ok, "its own\n"));
  Tally tally;
  tally.total = 1;
  tally.passed = 1;
  // An empty string here must leave no heading and no JSON field.
  tally.stray_output = row.stray;
  reporter->run_finish(tally);
  casework::soft::eq(out.str(), row.expected);
}

}  // namespace
}  // namespace stray_report

// Cases the run ended before, in every report format: not run, not failed; a section and a
// count of their own, skipped in the JUnit documents, and still a failed run.

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "html/html_reporter.hpp"
#include "junit/junit_file.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace not_run_report {
namespace {

using namespace casework::report;
using casework::Case;
using casework::CompletedCase;
using casework::FakeClock;
using casework::Format;
using casework::Outcome;
using casework::SelectedCase;
using casework::Tally;
using testing::BracketStyler;
using testing::completed;
using testing::make_case;

constexpr std::string_view kWhy = "the run was stopped by signal 15 (SIGTERM) before it started";

// The names are chosen for their order: zeta ends up before later in the run but after it by name,
// so the tests can tell the two orders apart.
const Case kPasses = make_case("passes");
const Case kFails = make_case("fails");
const Case kZeta = make_case("zeta");
const Case kLater = make_case("later");

// passes ok, fails failed, then zeta and later never started (in that order).
std::vector<CompletedCase> results() {
  // The reasons are given bare. The JSON, JUnit and HTML texts expected below put "the case was
  // not run: " before them, while the console and log texts do not.
  return {completed(kPasses, Outcome::ok), completed(kFails, Outcome::failed, "boom\n"),
          completed(kZeta, Outcome::not_run, "", std::nullopt, std::string(kWhy)),
          completed(kLater, Outcome::not_run, "", std::nullopt, "no process could be started")};
}

// Counts only the three outcomes that results() uses; a case with another outcome would raise
// total and nothing else. For results() it gives total 4, passed 1, failed 1 and not_run 2.
Tally tally_of(const std::vector<CompletedCase>& done) {
  Tally tally;
  tally.total = done.size();
  // A fixed number that belongs to no case in done, there to show that filtered-out cases are
  // counted apart from those not run.
  tally.filtered_out = 3;
  for (const CompletedCase& c : done) {
    if (c.outcome == Outcome::ok) ++tally.passed;
    if (c.outcome == Outcome::failed) {
      ++tally.failed;
      tally.failures.push_back(c);
    }
    if (c.outcome == Outcome::not_run) {
      ++tally.not_run;
      tally.not_run_cases.push_back(c);
    }
  }
  return tally;
}

// What `format` writes for the run of results().
std::string report(Format format, bool serial = true) {
  std::ostringstream out;
  BracketStyler styler;
  ReportConfig config;
  config.format = format;
  config.serial = serial;
  auto reporter = make_reporter(config, out, styler);
  // Kept in a variable because the same results are needed twice: one by one for the reporter,
  // then as a whole for the tally.
  const std::vector<CompletedCase> done = results();
  reporter->run_start({.selected = done.size(), .shuffle_seed = std::nullopt});
  for (const CompletedCase& c : done) {
    // Cases that never ran are announced as well, which is why the JSON rows expect a "started"
    // event for zeta and later.
    reporter->case_start(*c.desc);
    reporter->case_result(c);
  }
  reporter->run_finish(tally_of(done));
  return out.str();
}

// The end shared by the pretty and terse reports. The not-run section is sorted by name, so later
// comes before zeta although the run met them the other way round, and the failures section lists
// neither of them.
const std::string kSections =
    "\nfailures:\n\n---- fails stdout ----\nboom\n\n\nfailures:\n    fails\n"
    "\nnot run:\n"
    "    later: no process could be started\n"
    "    zeta: the run was stopped by signal 15 (SIGTERM) before it started\n"
    "\ntest result: <red>FAILED</red>. 1 passed; 1 failed; 0 ignored; 0 measured; 3 filtered out; "
    "2 not run; finished in 0.00s\n\n";

// Both format and serial go into the ReportConfig that report() builds; label only names the row.
struct FormatCase {
  const char* label;
  Format format;
  bool serial;
  std::string expected;
};

// Pretty expects the same text serial and parallel. In terse, the failure needs a line of its own,
// so the progress line is closed first with its count, 1/4, and each case not run then adds a
// yellow n. JUnit has no count for cases not run: both go into skipped="2", and failures stays 1.
const FormatCase kEveryFormat[] = {
    {"pretty, serial", Format::pretty, true,
     "\nrunning 4 tests\n"
     "test passes ... <green>ok</green>\n"
     "test fails ... <red>FAILED</red>\n"
     "test zeta ... <yellow>not run</yellow>\n"
     "test later ... <yellow>not run</yellow>\n" +
         kSections},
    {"pretty, parallel", Format::pretty, false,
     "\nrunning 4 tests\n"
     "test passes ... <green>ok</green>\n"
     "test fails ... <red>FAILED</red>\n"
     "test zeta ... <yellow>not run</yellow>\n"
     "test later ... <yellow>not run</yellow>\n" +
         kSections},
    {"terse", Format::terse, true,
     "\nrunning 4 tests\n<green>.</green> 1/4\nfails --- <red>FAILED</red>\n"
     "<yellow>n</yellow><yellow>n</yellow>" +
         kSections},
    {"json", Format::json, true,
     "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 4 }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"passes\" }\n"
     "{ \"type\": \"test\", \"name\": \"passes\", \"event\": \"ok\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"fails\" }\n"
     "{ \"type\": \"test\", \"name\": \"fails\", \"event\": \"failed\", \"stdout\": \"boom\\n\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"zeta\" }\n"
     "{ \"type\": \"test\", \"name\": \"zeta\", \"event\": \"not_run\", \"message\": \"the case "
     "was "
     "not run: the run was stopped by signal 15 (SIGTERM) before it started\" }\n"
     "{ \"type\": \"test\", \"event\": \"started\", \"name\": \"later\" }\n"
     "{ \"type\": \"test\", \"name\": \"later\", \"event\": \"not_run\", \"message\": \"the case "
     "was not run: no process could be started\" }\n"
     "{ \"type\": \"suite\", \"event\": \"failed\", \"passed\": 1, \"failed\": 1, \"ignored\": 0, "
     "\"measured\": 0, \"filtered_out\": 3, \"not_run\": 2, \"exec_time\": 0 }\n"},
    {"junit", Format::junit, true,
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
     "package=\"test\" id=\"0\" errors=\"0\" failures=\"1\" tests=\"4\" skipped=\"2\" >"
     "<testcase classname=\"integration\" name=\"passes\" time=\"0\"/>"
     "<testcase classname=\"integration\" name=\"fails\" time=\"0\"><failure type=\"assert\"/>"
     "<system-out><![CDATA[boom]]>&#xA;<![CDATA[]]></system-out></testcase>"
     "<testcase classname=\"integration\" name=\"zeta\" time=\"0\"><skipped message=\"the case "
     "was not run: the run was stopped by signal 15 (SIGTERM) before it started\"/></testcase>"
     "<testcase classname=\"integration\" name=\"later\" time=\"0\"><skipped message=\"the case "
     "was not run: no process could be started\"/></testcase>"
     "<system-out/><system-err/></testsuite></testsuites>\n"}};

TC(are_not_run_with_a_section_and_count_of_their_own, casework::rows(kEveryFormat)) {
  const FormatCase& row = casework::row(kEveryFormat);
  casework::soft::eq(report(row.format, row.serial), row.expected);
}

// Without a failed case, a case never run still fails the run.
TC(a_case_never_run_alone_fails_the_run) {
  std::vector<CompletedCase> done = results();
  // Takes out fails, the second result, which leaves passes, zeta and later: total 3, passed 1,
  // failed 0, not_run 2.
  done.erase(done.begin() + 1);
  const Tally tally = tally_of(done);
  casework::soft::eq(casework::run_failed(tally), true);
  for (const Format format : {Format::pretty, Format::terse, Format::json}) {
    std::ostringstream out;
    BracketStyler styler;
    ReportConfig config;
    config.format = format;
    // Only the end of the run is reported, so the output holds the sections and the summary drawn
    // from the tally, with no lines for single cases.
    make_reporter(config, out, styler)->run_finish(tally);
    // The format is shown as its number, enough to tell which of the three rounds a failed check
    // belongs to.
    const casework::context note("format ", static_cast<int>(format));
    casework::soft::contains(
        out.str(), format == Format::json ? "{ \"type\": \"suite\", \"event\": \"failed\", "
                                            "\"passed\": 1, \"failed\": 0, "
                                          : "test result: <red>FAILED</red>. 1 passed; 0 failed; ");
    // With no failed case there must be no failures section, not even an empty heading. The
    // summary's own "failed" does not match this search.
    casework::soft::eq(out.str().find("failures"), std::string::npos);
  }
  // The counterpart: one passed case and nothing left over is a good run, even though tally_of()
  // also sets three filtered-out cases.
  casework::soft::eq(casework::run_failed(tally_of({completed(kPasses, Outcome::ok)})), false);
}

// Log lines keep the order of the run, zeta before later, unlike the sorted console section. The
// reason stands between the outcome and the name.
TC(log_file_lines) {
  std::ostringstream out;
  auto log = make_log_reporter(out);
  for (const CompletedCase& c : results()) log->case_result(c);
  casework::soft::eq(out.str(),
                     "ok passes\n"
                     "failed fails\n"
                     "not run: the run was stopped by signal 15 (SIGTERM) before it started zeta\n"
                     "not run: no process could be started later\n");
}

TC(report_file_skips_them_with_the_whole_message) {
  // The selection holds pointers to the cases, which works because they are constants at namespace
  // scope and outlive the reporter.
  const std::vector<SelectedCase> selection{
      {&kPasses, false}, {&kFails, false}, {&kZeta, false}, {&kLater, false}};
  // The clock is never moved forward, so each time in the document is exactly 0.000000 and can be
  // compared as text.
  FakeClock clock;
  std::ostringstream out;
  auto reporter = make_report_file_reporter(selection, ReportFileRun{"suite", ""}, clock, out);
  reporter->run_start({.selected = selection.size(), .shuffle_seed = std::nullopt});
  const std::vector<CompletedCase> done = results();
  // No case_start() here, unlike in report(): the results alone must be enough to write each test
  // case.
  for (const CompletedCase& c : done) reporter->case_result(c);
  reporter->run_finish(tally_of(done));
  const std::string text = out.str();
  // The four tests are one passed, one failed and two skipped; the cases not run may not appear
  // under errors.
  casework::soft::contains(text,
                           "<testsuite name=\"suite\" tests=\"4\" failures=\"1\" errors=\"0\" "
                           "skipped=\"2\" time=\"0.000000\"");
  casework::soft::contains(text,
                           "    <testcase name=\"zeta\" classname=\"suite\" time=\"0.000000\">\n"
                           "      <skipped message=\"the case was not run: the run was stopped by "
                           "signal 15 (SIGTERM) before it started\"/>\n"
                           "    </testcase>\n"
                           "    <testcase name=\"later\" classname=\"suite\" time=\"0.000000\">\n"
                           "      <skipped message=\"the case was not run: no process could be "
                           "started\"/>\n"
                           "    </testcase>\n");
}

TC(html_page_marks_them_not_run_with_the_whole_message) {
  CompletedCase never = completed(kZeta, Outcome::not_run, "", std::nullopt, std::string(kWhy));
  never.started = std::chrono::seconds(3);  // a case never started stands nowhere
  // Neither the 3 s set above, nor the 1 s passed here, nor the 2 s between them may reach the
  // page: start and time must both come out as zero.
  const HtmlCase c = html_case(never, std::chrono::seconds(1));
  casework::soft::eq(c.outcome == HtmlOutcome::not_run, true);
  casework::soft::eq(c.message,
                     "the case was not run: the run was stopped by signal 15 (SIGTERM) before it "
                     "started");
  casework::soft::eq(c.start, std::chrono::nanoseconds(0));
  casework::soft::eq(c.time, std::chrono::nanoseconds(0));
}

}  // namespace
}  // namespace not_run_report

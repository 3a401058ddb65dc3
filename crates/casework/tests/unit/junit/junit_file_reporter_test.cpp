// The report file's JUnit document: exact text for every outcome, and its helpers.

#include <array>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "junit/junit_file.hpp"
#include "unit/report/report_test_support.hpp"

namespace report_file {
namespace {

using namespace casework::report;
using casework::Case;
using casework::CompletedCase;
using casework::FakeClock;
using casework::Outcome;
using casework::SelectedCase;
using casework::Tally;
using namespace std::chrono_literals;
using testing::completed;
using testing::make_case;

// 2023-11-14 22:13:20.123456789 UTC.
constexpr std::uint64_t kStart = 1'700'000'000'123'456'789ULL;

// The case comes in by value, so the caller's result stays as it was and the changed copy is
// returned. The message and the reports are separate fields because the document puts them in
// separate places: the message in the failure element's attribute, the reports in its text.
CompletedCase with_failure(CompletedCase c, std::string message, std::string reports,
                           std::chrono::nanoseconds elapsed) {
  c.failure.message = std::move(message);
  c.failure.reports = std::move(reports);
  c.elapsed = elapsed;
  return c;
}

// Eight cases are selected, but only seven get a result. The expected counts follow from the
// results: three failures (fails, broke, slow) and three skipped (the two ignored cases and the
// one that never ended). The tally gets no counts here, only a suite time.
TC(every_selected_case_with_its_outcome_output_and_time) {
  Case ignored_plain = make_case("ignored_plain");
  ignored_plain.ignore = true;
  Case ignored_why = make_case("ignored_why");
  ignored_why.ignore = true;
  ignored_why.ignore_message = "waits for \"x\" <y>";
  const Case ok = make_case("ok_case");
  const Case prints = make_case("prints & passes");
  const Case fails = make_case("fails");
  const Case broke = make_case("broke");
  const Case slow = make_case("slow");
  const Case unfinished = make_case("unfinished");
  // Each entry points to a case, so the cases above must outlive the selection and the reporter
  // that reads it. The flag says whether the ignore mark left the case out. The order here is the
  // order of the testcase elements, whatever order the results arrive in.
  const std::vector<SelectedCase> selection{
      {&ok, false},   {&prints, false},       {&fails, false},      {&broke, false},
      {&slow, false}, {&ignored_plain, true}, {&ignored_why, true}, {&unfinished, false}};
  FakeClock clock(kStart);
  std::ostringstream out;
  auto reporter =
      make_report_file_reporter(selection, ReportFileRun{"suite<1>", "build-host"}, clock, out);
  reporter->run_start({.selected = selection.size(), .shuffle_seed = std::nullopt});
  // Only this case is announced as started. The others go straight to their results, and their
  // elements are written all the same.
  reporter->case_start(ok);
  // Results in completion order; the document keeps the run order.
  reporter->case_result(with_failure(completed(fails, Outcome::failed, "out\r\n"), "left: 1",
                                     "\nthread 'fails' (2) failed at f.cpp:1:2:\nleft: 1\n",
                                     1'500us));
  auto passing = completed(ok, Outcome::ok);
  // The time is cut to whole microseconds, not rounded: 12,345,678 ns gives 0.012345, where
  // rounding would give 0.012346.
  passing.elapsed = 12'345'678ns;
  reporter->case_result(passing);
  // The end marker of a CDATA section is in the output to show that the report file writes output
  // as escaped text: only the ">" changes, to "&gt;", and no CDATA section is opened.
  auto printing = completed(prints, Outcome::ok, "a]]>b\n");
  printing.elapsed = 2s;
  reporter->case_result(printing);
  // With both the message and the reports empty, the text that came with the outcome fills both
  // places. Its quotes are escaped in the attribute but stay plain in the element text.
  reporter->case_result(with_failure(
      completed(broke, Outcome::failed_with_message, "", std::nullopt, "ended \"badly\""), "", "",
      10us));
  // The 1500ms passed here does not show up in the document. The file's times come from the
  // elapsed field, which this result does not set, so the case is expected at 0.000000.
  reporter->case_result(completed(slow, Outcome::time_limit_failure, "", 1500ms));
  // A case without a reason gets the plain message "ignored"; the next one has a reason, which is
  // written in its place with quotes and angle brackets escaped.
  reporter->case_result(completed(ignored_plain, Outcome::ignored));
  reporter->case_result(completed(ignored_why, Outcome::ignored));
  casework::soft::eq(out.str(), "");  // written whole at run finish

  Tally tally;
  // The last 999 ns are less than a microsecond and are dropped, which leaves 3.250000 on both the
  // outer and the inner suite element.
  tally.suite_time = 3'250'000'999ns;
  reporter->run_finish(tally);
  // The carriage return in the output of the failed case has to appear as a character reference,
  // because an XML parser turns a raw CR LF into a single LF. The timestamp drops the fraction of
  // the start time. The case without a result becomes a skipped element with its own message, so
  // it raises the skipped count and not the failures.
  casework::soft::eq(
      out.str(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"suite&lt;1&gt;\" tests=\"8\" failures=\"3\" errors=\"0\" "
      "time=\"3.250000\">\n"
      "  <testsuite name=\"suite&lt;1&gt;\" tests=\"8\" failures=\"3\" errors=\"0\" "
      "skipped=\"3\" time=\"3.250000\" timestamp=\"2023-11-14T22:13:20Z\" "
      "hostname=\"build-host\">\n"
      "    <testcase name=\"ok_case\" classname=\"suite&lt;1&gt;\" time=\"0.012345\"/>\n"
      "    <testcase name=\"prints &amp; passes\" classname=\"suite&lt;1&gt;\" "
      "time=\"2.000000\">\n"
      "      <system-out>a]]&gt;b\n</system-out>\n"
      "    </testcase>\n"
      "    <testcase name=\"fails\" classname=\"suite&lt;1&gt;\" time=\"0.001500\">\n"
      "      <failure message=\"left: 1\" type=\"assert\">\nthread 'fails' (2) failed at "
      "f.cpp:1:2:\nleft: 1\n</failure>\n"
      "      <system-out>out&#xD;\n</system-out>\n"
      "    </testcase>\n"
      "    <testcase name=\"broke\" classname=\"suite&lt;1&gt;\" time=\"0.000010\">\n"
      "      <failure message=\"ended &quot;badly&quot;\" type=\"assert\">ended "
      "\"badly\"</failure>\n"
      "    </testcase>\n"
      "    <testcase name=\"slow\" classname=\"suite&lt;1&gt;\" time=\"0.000000\">\n"
      "      <failure message=\"time limit exceeded\" type=\"timeout\"/>\n"
      "    </testcase>\n"
      "    <testcase name=\"ignored_plain\" classname=\"suite&lt;1&gt;\" time=\"0.000000\">\n"
      "      <skipped message=\"ignored\"/>\n"
      "    </testcase>\n"
      "    <testcase name=\"ignored_why\" classname=\"suite&lt;1&gt;\" time=\"0.000000\">\n"
      "      <skipped message=\"waits for &quot;x&quot; &lt;y&gt;\"/>\n"
      "    </testcase>\n"
      "    <testcase name=\"unfinished\" classname=\"suite&lt;1&gt;\" time=\"0.000000\">\n"
      "      <skipped message=\"not run: the run stopped before this case ended\"/>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
}

// A case's own ignore reason is given only where its mark kept it from running: a case
// selected to run in spite of its mark (--include-ignored, --ignored) that ended ignored all
// the same (--bench without --test) is skipped as plainly "ignored".
TC(the_ignore_reason_only_where_the_mark_kept_the_case_from_running) {
  Case marked = make_case("marked");
  marked.ignore = true;
  marked.ignore_message = "waits for \"upstream\"";
  // Both rows use the same marked case and the same ignored outcome. Only the selection's flag
  // differs, so a difference in the skipped element can come from nothing else.
  struct Row {
    std::string_view name;
    bool left_out;  // the selection kept the ignore mark
    std::string_view skipped;
  };
  constexpr Row rows[] = {
      {"left out by its mark", true, R"(<skipped message="waits for &quot;upstream&quot;"/>)"},
      {"selected to run", false, R"(<skipped message="ignored"/>)"},
  };
  for (const Row& row : rows) {
    // This names the row in a failed check, and has to live until the end of the loop body to
    // cover the comparison there.
    const casework::context row_of(row.name);
    const std::vector<SelectedCase> selection{{&marked, row.left_out}};
    FakeClock clock(kStart);
    std::ostringstream out;
    auto reporter = make_report_file_reporter(selection, ReportFileRun{"s", "h"}, clock, out);
    reporter->run_start({.selected = 1, .shuffle_seed = std::nullopt});
    reporter->case_start(marked);
    reporter->case_result(completed(marked, Outcome::ignored));
    reporter->run_finish(Tally{});
    // Everything but the skipped element is the same for both rows, so the row's text is spliced
    // in after the six blanks of its indentation.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<testsuites name=\"s\" tests=\"1\" failures=\"0\" errors=\"0\" time=\"0.000000\">\n"
        "  <testsuite name=\"s\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"1\" "
        "time=\"0.000000\" timestamp=\"2023-11-14T22:13:20Z\" hostname=\"h\">\n"
        "    <testcase name=\"marked\" classname=\"s\" time=\"0.000000\">\n"
        "      " +
        std::string(row.skipped) +
        "\n"
        "    </testcase>\n"
        "  </testsuite>\n"
        "</testsuites>\n";
    casework::soft::eq(out.str(), expected);
  }
}

// With nothing selected, the inner suite element has no children and closes itself. A missing wall
// clock and an empty host name each leave out their attribute altogether, instead of writing it
// with an empty value.
TC(empty_run_without_wall_clock_or_host_name) {
  FakeClock clock(std::nullopt);  // a clock before 1970: no timestamp
  std::ostringstream out;
  auto reporter = make_report_file_reporter({}, ReportFileRun{"s", ""}, clock, out);
  reporter->run_start({});
  reporter->run_finish(Tally{});
  casework::soft::eq(
      out.str(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"s\" tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000000\">\n"
      "  <testsuite name=\"s\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\" "
      "time=\"0.000000\"/>\n"
      "</testsuites>\n");
}

// The document that stands in the report file while the run is on: a whole
// JUnit document whose one testcase has an error that says the run did not
// finish, so that a reader of a killed run's file sees a failed run.
TC(placeholder_says_the_run_did_not_finish) {
  std::ostringstream out;
  // The 3 is the number of cases in the run and appears only in the error's sentence. The counts
  // in the document describe the document itself: one testcase with one error, and no failures.
  write_report_file_placeholder(out, ReportFileRun{"suite<1>", "build-host"}, 3, kStart);
  casework::soft::eq(
      out.str(),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<testsuites name=\"suite&lt;1&gt;\" tests=\"1\" failures=\"0\" errors=\"1\" "
      "time=\"0.000000\">\n"
      "  <testsuite name=\"suite&lt;1&gt;\" tests=\"1\" failures=\"0\" errors=\"1\" "
      "skipped=\"0\" time=\"0.000000\" timestamp=\"2023-11-14T22:13:20Z\" "
      "hostname=\"build-host\">\n"
      "    <testcase name=\"the run\" classname=\"suite&lt;1&gt;\" time=\"0.000000\">\n"
      "      <error message=\"the run did not finish\" type=\"unfinished\">The run of 3 cases "
      "started at 2023-11-14T22:13:20Z and did not finish: its process was stopped or killed "
      "before it wrote the report of its cases.</error>\n"
      "    </testcase>\n"
      "  </testsuite>\n"
      "</testsuites>\n");
  // Without a wall clock or a host name, and for one case.
  std::ostringstream bare;
  // Without a start time, both the timestamp attribute and the "started at" words go away, and a
  // count of 1 takes the singular "case".
  write_report_file_placeholder(bare, ReportFileRun{"s", ""}, 1, std::nullopt);
  casework::soft::contains(bare.str(),
                           "<testsuite name=\"s\" tests=\"1\" failures=\"0\" errors=\"1\" "
                           "skipped=\"0\" time=\"0.000000\">\n");
  // The leading ">" ties the sentence to the very start of the error element's text, so words put
  // before it would fail the check.
  casework::soft::contains(bare.str(),
                           ">The run of 1 case did not finish: its process was stopped or killed "
                           "before it wrote the report of its cases.</error>\n");
}

// The name is what follows the last slash or backslash, less one ".exe" ending in either letter
// case. Just one ending goes, so "a.exe.exe" gives "a.exe", and a file called only ".exe" keeps
// its name instead of ending up empty. A path that ends in a separator gives an empty name.
TC(suite_name_is_the_programs_file_name) {
  const std::array<std::array<const char*, 2>, 8> cases{{
      {"github_ingest_tests", "github_ingest_tests"},
      {"./build/release/github_ingest_tests", "github_ingest_tests"},
      {"Z:\\work\\build\\casework_fixture.exe", "casework_fixture"},
      {"C:/x/Suite.EXE", "Suite"},
      {"a.exe.exe", "a.exe"},
      {".exe", ".exe"},
      {"dir/", ""},
      {"", ""},
  }};
  for (const auto& [program, name] : cases) {
    const casework::context program_of("program ", std::string(program));
    casework::soft::eq(suite_name(program), name);
  }
}

TC(times_and_timestamps) {
  casework::soft::eq(iso_utc_time(0), "1970-01-01T00:00:00Z");
  casework::soft::eq(iso_utc_time(kStart), "2023-11-14T22:13:20Z");
  // A leap day in a century year, which exists because 2000 is divisible by 400. The 999,999,999
  // ns after the full second must not carry it into the next second.
  casework::soft::eq(iso_utc_time(951'782'400'999'999'999ULL), "2000-02-29T00:00:00Z");
  casework::soft::eq(iso_utc_time(4'102'444'799'000'000'000ULL), "2099-12-31T23:59:59Z");
  casework::soft::eq(report_file_seconds(0ns), "0.000000");
  // One nanosecond short of a microsecond still counts as zero; the next line is the first value
  // that shows.
  casework::soft::eq(report_file_seconds(999ns), "0.000000");
  casework::soft::eq(report_file_seconds(1'000ns), "0.000001");
  casework::soft::eq(report_file_seconds(61'500'000'000ns), "61.500000");
  // Longer times stay in plain seconds: 1 h 2 min 3 s is 3600 + 120 + 3 = 3723.
  casework::soft::eq(report_file_seconds(3723s), "3723.000000");
}

}  // namespace
}  // namespace report_file

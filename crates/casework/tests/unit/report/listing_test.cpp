// The listing of the selected cases in every format, and the log lines it writes.
#include <sstream>
#include <string>
#include <vector>

#include "casework/casework.hpp"
#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace listing {
namespace {

using namespace casework::report;
using casework::Case;
using casework::CaseKind;
using casework::Format;
using casework::SelectedCase;
using testing::make_case;

// Checks the text that write_listing produces for a fixed set of hand-built cases, comparing it
// with literal expected strings for pretty, JUnit, terse and JSON. The cases are constants at
// namespace scope, and each SelectedCase holds a pointer to one beside a bool that is true for the
// ignored case. Most tests go through listing_of, which passes no log stream; those that need the
// log or the kind field call write_listing themselves. Positions set here reappear in the JSON
// text: start column 4 plus length 59 gives end_col 63, so changing a name, line or length means
// changing the expected strings too.
Case described(std::string_view name, std::size_t line, std::size_t length) {
  Case c = make_case(name);
  c.start_line = line;
  c.start_col = 4;
  c.end_line = line;
  c.end_col = 4 + length;
  return c;
}

// The length passed is the character count of the name, 59 here and 63 for the second case.
const Case kFirst = described("github_ingest_mapping_skips_invalid_rows_and_emits_warnings", 8, 59);
const Case kSecond =
    described("github_ingest_tests_computes_new_changed_and_removed_recipients", 50, 63);
// No position is set, so tests using this case check its name, its type and the counts, not its
// location.
const Case kBench = [] {
  Case c = make_case("parse_speed");
  c.bench = true;
  return c;
}();
// The message mixes quotes, a backslash and angle brackets, and the path uses backslashes. The
// JSON listing must escape the quotes and double the backslashes, but leave the angle brackets as
// they are.
const Case kIgnored = [] {
  Case c = make_case("needs_network");
  c.ignore = true;
  c.ignore_message = "wants \"net\" \\ <x>";
  c.source_path = "crates\\service\\tests\\other.cpp";
  c.start_line = 3;
  c.start_col = 5;
  c.end_line = 3;
  c.end_col = 18;
  return c;
}();

// The entries store addresses, so the cases they point to must outlive every use of the table.
const std::vector<SelectedCase> kTable = {{&kFirst, false}, {&kSecond, false}};

// The null log pointer means that no log lines are wanted; the result is the listing alone.
std::string listing_of(Format format, const std::vector<SelectedCase>& cases) {
  std::ostringstream out;
  write_listing(format, cases, out, nullptr);
  return out.str();
}

// JUnit has no listing form of its own here: it must give the same text as pretty, not XML.
TC(pretty_and_junit_list_lines_then_counts) {
  const std::string expected =
      "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
      "github_ingest_tests_computes_new_changed_and_removed_recipients: test\n"
      "\n2 tests, 0 benchmarks\n";
  casework::soft::eq(listing_of(Format::pretty, kTable), expected);
  casework::soft::eq(listing_of(Format::junit, kTable), expected);
}

// The singular depends on each count separately, so one test and one benchmark give "1 test, 1
// benchmark", while zero takes the plural.
TC(counts_use_singular_for_one) {
  casework::soft::eq(listing_of(Format::pretty, {{&kFirst, false}, {&kBench, false}}),
                     "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
                     "parse_speed: bench\n"
                     "\n1 test, 1 benchmark\n");
  // With no cases the blank line before the counts goes as well, so the text starts directly with
  // "0 tests".
  casework::soft::eq(listing_of(Format::pretty, {}), "0 tests, 0 benchmarks\n");
}

TC(terse_prints_only_the_lines) {
  casework::soft::eq(listing_of(Format::terse, kTable),
                     "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
                     "github_ingest_tests_computes_new_changed_and_removed_recipients: test\n");
  // An empty terse listing is an empty string, without even a line break.
  casework::soft::eq(listing_of(Format::terse, {}), "");
}

// An ignored case still counts as a test: the two cases give tests 2 and total 2, with ignored 1
// counted within them rather than added.
TC(json_discovery_events) {
  casework::soft::eq(
      listing_of(Format::json, {{&kFirst, false}, {&kIgnored, true}}),
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "test", "event": "discovered", )"
      R"("name": "github_ingest_mapping_skips_invalid_rows_and_emits_warnings", "ignore": false, )"
      R"("ignore_message": "", "source_path": "crates/service/tests/github_ingest_tests.cpp", )"
      R"("start_line": 8, "start_col": 4, "end_line": 8, "end_col": 63 })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "needs_network", "ignore": true, )"
      R"("ignore_message": "wants \"net\" \\ <x>", )"
      R"("source_path": "crates\\service\\tests\\other.cpp", )"
      R"("start_line": 3, "start_col": 5, "end_line": 3, "end_col": 18 })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 2, "benchmarks": 0, "total": 2, )"
      R"("ignored": 1 })"
      "\n");
  // Both suite events are written even when nothing is selected, so a reader can rely on the
  // opening and closing lines.
  casework::soft::eq(
      listing_of(Format::json, {}),
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, )"
      R"("ignored": 0 })"
      "\n");
}

// The total is the sum of both kinds: 1 test plus 1 benchmark gives 2. The log makes the same
// distinction by starting its lines with "test" or "bench".
TC(json_counts_benchmarks_apart) {
  std::ostringstream out;
  std::ostringstream log;
  const std::vector<SelectedCase> cases = {{&kFirst, false}, {&kBench, false}};
  write_listing(Format::json, cases, out, &log);
  const std::string text = out.str();
  // The expected piece stops after the name, which leaves the benchmark's unset position out of
  // the check.
  casework::soft::contains(text,
                           R"({ "type": "bench", "event": "discovered", "name": "parse_speed", )");
  casework::soft::ends_with(
      text, R"({ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, )"
            R"("ignored": 0 })"
            "\n");
  casework::soft::eq(log.str(),
                     "test github_ingest_mapping_skips_invalid_rows_and_emits_warnings\n"
                     "bench parse_speed\n");
}

// Listing lines put the name before the word "test", while log lines put it after. The text "test
// github" on one line can therefore come only from the log, which is what the final search relies
// on.
TC(log_gets_one_line_per_listed_case_in_every_format) {
  for (const Format format : {Format::pretty, Format::terse, Format::json, Format::junit}) {
    const casework::context format_of("format ", format);
    std::ostringstream out;
    std::ostringstream log;
    write_listing(format, kTable, out, &log);
    casework::soft::eq(log.str(),
                       "test github_ingest_mapping_skips_invalid_rows_and_emits_warnings\n"
                       "test github_ingest_tests_computes_new_changed_and_removed_recipients\n");
    // The log lines never reach the listing itself.
    casework::soft::eq(out.str().find("test github"), std::string::npos);
  }
}

// The last argument of write_listing turns the kind field on. It comes after end_col, and the rest
// of the line keeps its usual form. Every kind used here counts as a test, so the closing event
// reports 4 tests and 0 benchmarks.
TC(json_with_kind_ends_each_discovered_line_with_the_kind) {
  const Case integration = [] {
    Case c = described("github_ingest_mapping_skips_invalid_rows_and_emits_warnings", 8, 59);
    c.kind = CaseKind::integration;
    return c;
  }();
  // make_case sets no position, so this case and the next are expected with zeros for all four
  // numbers.
  const Case example = make_case("doc_sample", CaseKind::example);
  const Case unit = make_case("quick", CaseKind::unit);
  // kIgnored never sets a kind itself; its "integration" comes from the default argument of
  // make_case.
  const std::vector<SelectedCase> cases = {
      {&integration, false}, {&kIgnored, true}, {&example, false}, {&unit, false}};
  std::ostringstream out;
  write_listing(Format::json, cases, out, nullptr, true);
  casework::soft::eq(
      out.str(),
      R"({ "type": "suite", "event": "discovery" })"
      "\n"
      R"({ "type": "test", "event": "discovered", )"
      R"("name": "github_ingest_mapping_skips_invalid_rows_and_emits_warnings", "ignore": false, )"
      R"("ignore_message": "", "source_path": "crates/service/tests/github_ingest_tests.cpp", )"
      R"("start_line": 8, "start_col": 4, "end_line": 8, "end_col": 63, "kind": "integration" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "needs_network", "ignore": true, )"
      R"("ignore_message": "wants \"net\" \\ <x>", )"
      R"("source_path": "crates\\service\\tests\\other.cpp", )"
      R"("start_line": 3, "start_col": 5, "end_line": 3, "end_col": 18, "kind": "integration" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "doc_sample", "ignore": false, )"
      R"("ignore_message": "", "source_path": "crates/service/tests/github_ingest_tests.cpp", )"
      R"("start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0, "kind": "example" })"
      "\n"
      R"({ "type": "test", "event": "discovered", "name": "quick", "ignore": false, )"
      R"("ignore_message": "", "source_path": "crates/service/tests/github_ingest_tests.cpp", )"
      R"("start_line": 0, "start_col": 0, "end_line": 0, "end_col": 0, "kind": "unit" })"
      "\n"
      R"({ "type": "suite", "event": "completed", "tests": 4, "benchmarks": 0, "total": 4, )"
      R"("ignored": 1 })"
      "\n");
}

// JSON is left out of the loop because it is the format that the flag does change.
TC(kind_changes_only_the_json_listing) {
  for (const Format format : {Format::pretty, Format::terse, Format::junit}) {
    const casework::context format_of("format ", format);
    std::ostringstream with;
    std::ostringstream without;
    write_listing(format, kTable, with, nullptr, true);
    write_listing(format, kTable, without, nullptr, false);
    casework::soft::eq(with.str(), without.str());
  }
}

}  // namespace
}  // namespace listing

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "report/formats.hpp"
#include "unit/report/report_test_support.hpp"

namespace casework::report {
namespace {

using testing::make_case;

Case described(std::string_view name, std::size_t line, std::size_t length) {
  Case c = make_case(name);
  c.start_line = line;
  c.start_col = 4;
  c.end_line = line;
  c.end_col = 4 + length;
  return c;
}

const Case kFirst = described("github_ingest_mapping_skips_invalid_rows_and_emits_warnings", 8, 59);
const Case kSecond =
    described("github_ingest_tests_computes_new_changed_and_removed_recipients", 50, 63);
const Case kBench = [] {
  Case c = make_case("parse_speed");
  c.bench = true;
  return c;
}();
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

const std::vector<SelectedCase> kTable = {{&kFirst, false}, {&kSecond, false}};

std::string listing(Format format, const std::vector<SelectedCase>& cases) {
  std::ostringstream out;
  write_listing(format, cases, out, nullptr);
  return out.str();
}

TEST(Listing, PrettyAndJunitListLinesThenCounts) {
  const std::string expected =
      "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
      "github_ingest_tests_computes_new_changed_and_removed_recipients: test\n"
      "\n2 tests, 0 benchmarks\n";
  EXPECT_EQ(listing(Format::pretty, kTable), expected);
  EXPECT_EQ(listing(Format::junit, kTable), expected);
}

TEST(Listing, CountsUseSingularForOne) {
  EXPECT_EQ(listing(Format::pretty, {{&kFirst, false}, {&kBench, false}}),
            "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
            "parse_speed: bench\n"
            "\n1 test, 1 benchmark\n");
  EXPECT_EQ(listing(Format::pretty, {}), "0 tests, 0 benchmarks\n");
}

TEST(Listing, TersePrintsOnlyTheLines) {
  EXPECT_EQ(listing(Format::terse, kTable),
            "github_ingest_mapping_skips_invalid_rows_and_emits_warnings: test\n"
            "github_ingest_tests_computes_new_changed_and_removed_recipients: test\n");
  EXPECT_EQ(listing(Format::terse, {}), "");
}

TEST(Listing, JsonDiscoveryEvents) {
  EXPECT_EQ(
      listing(Format::json, {{&kFirst, false}, {&kIgnored, true}}),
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
  EXPECT_EQ(listing(Format::json, {}),
            R"({ "type": "suite", "event": "discovery" })"
            "\n"
            R"({ "type": "suite", "event": "completed", "tests": 0, "benchmarks": 0, "total": 0, )"
            R"("ignored": 0 })"
            "\n");
}

TEST(Listing, JsonCountsBenchmarksApart) {
  std::ostringstream out;
  std::ostringstream log;
  const std::vector<SelectedCase> cases = {{&kFirst, false}, {&kBench, false}};
  write_listing(Format::json, cases, out, &log);
  const std::string text = out.str();
  EXPECT_NE(text.find(R"({ "type": "bench", "event": "discovered", "name": "parse_speed", )"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(
      R"({ "type": "suite", "event": "completed", "tests": 1, "benchmarks": 1, "total": 2, )"
      R"("ignored": 0 })"
      "\n"))
      << text;
  EXPECT_EQ(log.str(),
            "test github_ingest_mapping_skips_invalid_rows_and_emits_warnings\n"
            "bench parse_speed\n");
}

TEST(Listing, LogGetsOneLinePerListedCaseInEveryFormat) {
  for (const Format format : {Format::pretty, Format::terse, Format::json, Format::junit}) {
    std::ostringstream out;
    std::ostringstream log;
    write_listing(format, kTable, out, &log);
    EXPECT_EQ(log.str(),
              "test github_ingest_mapping_skips_invalid_rows_and_emits_warnings\n"
              "test github_ingest_tests_computes_new_changed_and_removed_recipients\n")
        << static_cast<int>(format);
    // The log lines never reach the listing itself.
    EXPECT_EQ(out.str().find("test github"), std::string::npos);
  }
}

TEST(Listing, JsonWithKindEndsEachDiscoveredLineWithTheKind) {
  const Case integration = [] {
    Case c = described("github_ingest_mapping_skips_invalid_rows_and_emits_warnings", 8, 59);
    c.kind = CaseKind::integration;
    return c;
  }();
  const Case example = make_case("doc_sample", CaseKind::example);
  const Case unit = make_case("quick", CaseKind::unit);
  const std::vector<SelectedCase> cases = {
      {&integration, false}, {&kIgnored, true}, {&example, false}, {&unit, false}};
  std::ostringstream out;
  write_listing(Format::json, cases, out, nullptr, true);
  EXPECT_EQ(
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

TEST(Listing, KindChangesOnlyTheJsonListing) {
  for (const Format format : {Format::pretty, Format::terse, Format::junit}) {
    std::ostringstream with;
    std::ostringstream without;
    write_listing(format, kTable, with, nullptr, true);
    write_listing(format, kTable, without, nullptr, false);
    EXPECT_EQ(with.str(), without.str()) << static_cast<int>(format);
  }
}

}  // namespace
}  // namespace casework::report

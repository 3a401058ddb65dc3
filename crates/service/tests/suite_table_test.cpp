// The suite's case table against the suite's source text: names, spans, path and modifiers.
//
// The suite source is compiled into this test once more, at global scope as in the real build,
// so that its descriptors are the ones the real build gets (same file, same flags; a TC() inside
// a namespace would be named with its path); its main() is renamed to a plain function.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Everything the suite includes, so that the namespace below holds only the suite's own code.
#include "casework/casework.hpp"
#include "fake_project_source.hpp"

#define main suite_main
#include GITHUB_INGEST_SUITE_SOURCE
#undef main

namespace suite {
using ::kCases;
}  // namespace suite

namespace {

#ifdef _WIN32
constexpr std::string_view kSourcePath = "crates\\service\\tests\\github_ingest_tests.cpp";
#else
constexpr std::string_view kSourcePath = "crates/service/tests/github_ingest_tests.cpp";
#endif

std::vector<std::string> source_lines() {
  std::ifstream in(GITHUB_INGEST_SUITE_SOURCE, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct ExpectedCase {
  std::string_view name;
  std::size_t line;
  std::size_t start_col;
  std::size_t end_col;
};

constexpr ExpectedCase kExpected[] = {
    {"github_ingest_mapping_skips_invalid_rows_and_emits_warnings", 8, 4, 63},
    {"github_ingest_tests_computes_new_changed_and_removed_recipients", 50, 4, 67},
};

TEST(SuiteTableTest, HoldsBothCasesInNameOrderWithTheirSpans) {
  const std::span<const casework::Case> cases = suite::kCases;
  ASSERT_EQ(cases.size(), std::size(kExpected));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const casework::Case& c = cases[i];
    const ExpectedCase& want = kExpected[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(c.name, want.name);
    EXPECT_EQ(c.source_path, kSourcePath);
    EXPECT_EQ(c.start_line, want.line);
    EXPECT_EQ(c.start_col, want.start_col);
    EXPECT_EQ(c.end_line, want.line);
    EXPECT_EQ(c.end_col, want.end_col);
    EXPECT_EQ(c.end_col - c.start_col, c.name.size());
    EXPECT_FALSE(c.ignore);
    EXPECT_EQ(c.ignore_message, std::nullopt);
    EXPECT_FALSE(c.expected_failure.expected);
    EXPECT_FALSE(c.compile_fail);
    EXPECT_FALSE(c.no_run);
    EXPECT_FALSE(c.bench);
    EXPECT_EQ(c.kind, casework::CaseKind::integration);
    EXPECT_NE(c.body, nullptr);
  }
  EXPECT_LT(cases[0].name, cases[1].name);
}

TEST(SuiteTableTest, EverySpanCoversExactlyTheNameWhereTheBodyIsDefined) {
  const std::vector<std::string> lines = source_lines();
  ASSERT_GE(lines.size(), 50U) << "cannot read " << GITHUB_INGEST_SUITE_SOURCE;
  for (const casework::Case& c : suite::kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.start_line, 1U);
    ASSERT_LE(c.start_line, lines.size());
    ASSERT_EQ(c.end_line, c.start_line);
    ASSERT_GE(c.start_col, 1U);
    ASSERT_LT(c.start_col, c.end_col);
    const std::string& line = lines[c.start_line - 1];
    ASSERT_LE(c.end_col - 1, line.size());
    // Columns count from 1; end_col stands just past the name.
    EXPECT_EQ(line.substr(c.start_col - 1, c.end_col - c.start_col), c.name);
    EXPECT_EQ(line.substr(0, c.start_col - 1), "TC(");
    EXPECT_EQ(line.substr(c.end_col - 1, 1), ",");
  }
}

TEST(SuiteTableTest, NoOtherCaseIsDefinedInTheSource) {
  std::vector<std::string> defined;
  for (const std::string& line : source_lines()) {
    if (line.starts_with("TC(")) defined.push_back(line.substr(3, line.find_first_of(",)") - 3));
  }
  std::vector<std::string> listed;
  for (const casework::Case& c : suite::kCases) listed.emplace_back(c.name);
  EXPECT_EQ(defined, listed);
}

}  // namespace

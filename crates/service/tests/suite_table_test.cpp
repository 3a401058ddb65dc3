// The suite's case table against the suite's source text: names, spans, path and modifiers.
//
// The suite source is compiled into this test once more, at global scope as in the real build,
// so that its descriptors are the ones the real build gets (same file, same flags; a TC() inside
// a namespace would be named with its path); its main() is renamed to a plain function. Its two
// TC()s register themselves in this program as in every program, so they run here as well.
#include <cstddef>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"

// Everything the suite includes, so that the namespace below holds only the suite's own code.
#include "casework/casework.hpp"
#include "fake_project_source.hpp"

#define main suite_main
#include GITHUB_INGEST_SUITE_SOURCE
#undef main

namespace suite {
using ::kCases;
}  // namespace suite

namespace suite_table {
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

TC(holds_both_cases_in_name_order_with_their_spans) {
  const std::span<const casework::Case> cases = suite::kCases;
  casework::eq(cases.size(), std::size(kExpected));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const casework::Case& c = cases[i];
    const ExpectedCase& want = kExpected[i];
    casework::context note(want.name);
    casework::soft::eq(c.name, want.name);
    casework::soft::eq(c.source_path, kSourcePath);
    casework::soft::eq(c.start_line, want.line);
    casework::soft::eq(c.start_col, want.start_col);
    casework::soft::eq(c.end_line, want.line);
    casework::soft::eq(c.end_col, want.end_col);
    casework::soft::eq(c.end_col - c.start_col, c.name.size());
    casework::soft::check(!(c.ignore), "!(c.ignore)");
    casework::soft::eq(c.ignore_message, std::nullopt);
    casework::soft::check(!(c.expected_failure.expected), "!(c.expected_failure.expected)");
    casework::soft::check(!(c.compile_fail), "!(c.compile_fail)");
    casework::soft::check(!(c.no_run), "!(c.no_run)");
    casework::soft::check(!(c.bench), "!(c.bench)");
    casework::soft::eq(c.kind, casework::CaseKind::integration);
    casework::soft::ne(c.body, nullptr);
  }
  casework::soft::lt(cases[0].name, cases[1].name);
}

TC(every_span_covers_exactly_the_name_where_the_body_is_defined) {
  const std::vector<std::string> lines = source_lines();
  {
    casework::context note("cannot read " GITHUB_INGEST_SUITE_SOURCE);
    casework::ge(lines.size(), 50U);
  }
  for (const casework::Case& c : suite::kCases) {
    casework::context note(c.name);
    casework::ge(c.start_line, 1U);
    casework::le(c.start_line, lines.size());
    casework::eq(c.end_line, c.start_line);
    casework::ge(c.start_col, 1U);
    casework::lt(c.start_col, c.end_col);
    const std::string& line = lines[c.start_line - 1];
    casework::le(c.end_col - 1, line.size());
    // Columns count from 1; end_col stands just past the name.
    casework::soft::eq(line.substr(c.start_col - 1, c.end_col - c.start_col), c.name);
    casework::soft::eq(line.substr(0, c.start_col - 1), "TC(");
    casework::soft::eq(line.substr(c.end_col - 1, 1), ",");
  }
}

TC(no_other_case_is_defined_in_the_source) {
  std::vector<std::string> defined;
  for (const std::string& line : source_lines()) {
    if (line.starts_with("TC(")) defined.push_back(line.substr(3, line.find_first_of(",)") - 3));
  }
  std::vector<std::string> listed;
  for (const casework::Case& c : suite::kCases) listed.emplace_back(c.name);
  casework::soft::eq(defined, listed);
}

}  // namespace
}  // namespace suite_table

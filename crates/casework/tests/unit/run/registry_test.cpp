// The case registry: every TC() of the program, sorted by name; run_registered() runs them;
// run_static() refuses a table that lacks one or has a name twice.
#include "casework/registry.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "casework/casework.hpp"
#include "registry_fixture.hpp"
#include "run_harness.hpp"
#include "support/host_path.hpp"

namespace registry {
namespace {

using casework::Case;
using casework::CaseKind;
using casework::registered_cases;
using casework::testing::ChildRun;
using casework::testing::run_in_child;
using registry_fixture::kFirstFileCases;
using registry_fixture::kFirstFileLines;

// Serves both as the expected source_path and as a piece of the expected error texts, so the two
// kinds of check agree on one spelling of the path.
const std::string kFirstFile =
    casework::testing::host("crates/casework/tests/unit/run/registry_first_file_test.cpp");
const std::string kSecondFile =
    casework::testing::host("crates/casework/tests/unit/run/registry_second_file_test.cpp");

// The registered cases of registry_first_file_test.cpp and registry_second_file_test.cpp
// (the other files of this program define cases of their own).
std::vector<Case> registry_cases() {
  // Nothing is sorted here: the copy keeps the order of registered_cases(), so the order test
  // below really tests the registry. The prefix is the only filter, so a case elsewhere in the
  // program whose name began with registry_ would join the list and break the count of five.
  std::vector<Case> mine;
  for (const Case& c : registered_cases()) {
    if (c.name.starts_with("registry_")) mine.push_back(c);
  }
  return mine;
}

std::vector<std::string_view> names(std::span<const Case> cases) {
  std::vector<std::string_view> out;
  for (const Case& c : cases) out.push_back(c.name);
  return out;
}

// Compares field by field with soft checks, so one call can show every field that differs; the
// context carries the name of the wanted case. A field added to Case is not compared until it gets
// a line here.
void same_descriptor(const Case& got, const Case& want) {
  const casework::context note(want.name);
  casework::soft::eq(got.name, want.name);
  casework::soft::eq(got.source_path, want.source_path);
  casework::soft::eq(got.start_line, want.start_line);
  casework::soft::eq(got.start_col, want.start_col);
  casework::soft::eq(got.end_line, want.end_line);
  casework::soft::eq(got.end_col, want.end_col);
  casework::soft::eq(got.ignore, want.ignore);
  casework::soft::eq(got.ignore_message, want.ignore_message);
  casework::soft::eq(got.expected_failure.expected, want.expected_failure.expected);
  casework::soft::eq(got.expected_failure.required_message, want.expected_failure.required_message);
  casework::soft::eq(got.kind, want.kind);
  casework::soft::eq(got.body, want.body);
}

TC(holds_every_tc_of_both_files_in_name_order) {
  const std::vector<Case> cases = registry_cases();
  // The first file defines a, c and e and the second b and d. Joining the files in either order
  // gives a c e b d or b d a c e, so a b c d e can only come from sorting across both.
  casework::soft::eq(names(cases),
                     (std::vector<std::string_view>{
                         "registry_a_first_file", "registry_b_second_file", "registry_c_first_file",
                         "registry_d_second_file", "registry_e_first_file"}));
  // Not a soft check, because the lines below index up to cases[4] and must not be reached with a
  // shorter list.
  casework::eq(cases.size(), 5u);
  // The first file's cases sit at the even places of the sorted list, so places 0, 2 and 4 pair
  // with entries 0, 1 and 2 of its arrays.
  same_descriptor(cases[0], kFirstFileCases[0]);
  same_descriptor(cases[2], kFirstFileCases[1]);
  same_descriptor(cases[4], kFirstFileCases[2]);
  // The descriptors compared above come from the same TC() as the registered ones, so a wrong line
  // would be equal in both. These lines are taken from __LINE__ beside each definition and check
  // it independently.
  casework::soft::eq(cases[0].start_line, kFirstFileLines[0]);
  casework::soft::eq(cases[2].start_line, kFirstFileLines[1]);
  casework::soft::eq(cases[4].start_line, kFirstFileLines[2]);
  casework::soft::eq(cases[0].source_path, kFirstFile);
  casework::soft::eq(cases[2].kind, CaseKind::integration);
  casework::soft::eq(cases[4].ignore_message, "later");
  // The fixture has no descriptors for the second file, so b and d are checked by path, and d also
  // by the message it must fail with.
  casework::soft::eq(cases[1].source_path, kSecondFile);
  casework::soft::eq(cases[3].source_path, kSecondFile);
  casework::soft::eq(cases[3].expected_failure.required_message, "left: 1");
  for (const Case& c : cases) {
    const casework::context note(c.name);
    casework::soft::ne(c.body, nullptr);
  }
}

TC(every_case_of_the_program_is_sorted_by_name) {
  const std::vector<Case> all = registered_cases();
  // Five is a lower bound, the cases of the two files; the other files of the program add their
  // own.
  casework::soft::ge(all.size(), 5u);
  casework::soft::check(std::ranges::is_sorted(all, {}, [](const Case& c) { return c.name; }),
                        "registered_cases() is sorted by name");
  // Each call gives the same list.
  casework::soft::eq(names(registered_cases()), names(all));
}

// run_registered() and run_static() in a program of its own (entry_child.cpp) whose TC()s are
// those of the two files and one more, `unrelated_case`.
namespace registered_run {

TC(run_registered_runs_every_tc_in_name_order) {
  // One thread keeps the report in the order the cases are run. The filter drops `unrelated_case`,
  // which gives the 1 filtered out. The 4 passed include d: its eq(1, 2) fails with "left: 1", as
  // should_fail() wants. Only e is ignored.
  const auto r =
      run_in_child(ChildRun{.table = "registered"}, {"prog", "--test-threads=1", "registry_"});
  casework::soft::eq(r.out,
                     "\nrunning 5 tests\n"
                     "test registry_a_first_file ... ok\n"
                     "test registry_b_second_file ... ok\n"
                     "test registry_c_first_file ... ok\n"
                     "test registry_d_second_file ... ok\n"
                     "test registry_e_first_file ... ignored\n"
                     "\ntest result: ok. 4 passed; 0 failed; 1 ignored; 0 measured; "
                     "1 filtered out; finished in 0.00s\n\n");
  casework::soft::eq(r.err, "");
  casework::soft::eq(r.status, 0);
}

// The refusal comes before the words are acted on: even --help and --list print nothing to
// standard output and end with 101.
TC(run_static_refuses_a_table_without_every_tc_of_the_program) {
  // The program's own registrations count: no `registered` in the hooks.
  for (const auto& words :
       {std::vector<std::string>{"prog"}, std::vector<std::string>{"prog", "--help"},
        std::vector<std::string>{"prog", "--list"}}) {
    const casework::context note(words);
    const auto r = run_in_child(ChildRun{.table = "registry_without_b_and_e"}, words);
    // Both missing cases are reported in one run, b before e. The 6 is the line of
    // registry_b_second_file written out by hand, so moving that definition means changing it
    // here; the line of e follows its file through kFirstFileLines.
    casework::soft::eq(r.err, "error: case `registry_b_second_file` at " + kSecondFile +
                                  ":6 is defined with TC() but missing from the case table\n"
                                  "error: case `registry_e_first_file` at " +
                                  kFirstFile + ":" + std::to_string(kFirstFileLines[2]) +
                                  " is defined with TC() but missing from the case table\n");
    casework::soft::eq(r.out, "");
    casework::soft::eq(r.status, 101);
  }
  // With every registered case it starts.
  const auto whole = run_in_child(ChildRun{.table = "registry_whole"},
                                  {"prog", "--list", "--exact", "registry_a_first_file"});
  // The table is whole, but --exact with a full name leaves one case to list.
  casework::soft::eq(whole.out, "registry_a_first_file: test\n\n1 test, 0 benchmarks\n");
  casework::soft::eq(whole.err, "");
  casework::soft::eq(whole.status, 0);
}

TC(run_registered_refuses_two_cases_of_one_name) {
  const auto r = run_in_child(ChildRun{.table = "registry_a_twice"}, {"prog"});
  // One error names both places, joined by a comma. The second is the line of
  // registry_c_first_file, so the two cases of this name differ in their line.
  casework::soft::eq(r.err, "error: more than one case is named `registry_a_first_file`: " +
                                kFirstFile + ":" + std::to_string(kFirstFileLines[0]) + ", " +
                                kFirstFile + ":" + std::to_string(kFirstFileLines[1]) + "\n");
  casework::soft::eq(r.out, "");
  casework::soft::eq(r.status, 101);
}

}  // namespace registered_run

}  // namespace
}  // namespace registry

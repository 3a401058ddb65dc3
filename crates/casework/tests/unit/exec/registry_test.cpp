// The case registry: every TC() of the program, sorted by name; run_registered() runs them;
// run_static() refuses a table that lacks one or has a name twice.
#include "casework/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "casework/define.hpp"
#include "casework/testing.hpp"
#include "run_harness.hpp"
#include "support/host_path.hpp"

// Defines three cases with TC() and checks, together with those of a second file, how the registry
// lists them, runs them and refuses bad tables. The tests tell these cases from others of the
// program by the prefix "registry_". The kLine constants hold the line of the TC() below each,
// against which the descriptors and error texts are compared. The run tests pass a command line to
// run_registered() or run_static() and compare the captured output, errors and status.
constexpr std::size_t kLineA = __LINE__ + 1;
TC(registry_a_first_file) {}

// `__LINE__ + 1` is right only while the TC() stands on the very next line; nothing may come
// between them.
constexpr std::size_t kLineC = __LINE__ + 1;
TC(registry_c_first_file, casework::integration) {}

constexpr std::size_t kLineE = __LINE__ + 1;
TC(registry_e_first_file, casework::ignore("later")) {}

namespace casework {
namespace {

using testing::run_captured;
using testing::run_entry_captured;

const std::string kFirstFile = testing::host("crates/casework/tests/unit/exec/registry_test.cpp");
const std::string kSecondFile =
    testing::host("crates/casework/tests/unit/exec/registry_second_file_test.cpp");

// The registered cases of this file and registry_second_file_test.cpp (other files of this
// program may define cases of their own).
std::vector<Case> registry_cases() {
  std::vector<Case> mine;
  for (const Case& c : registered_cases()) {
    // A case with this prefix in any other file of the program would be counted too and break the
    // expected five.
    if (c.name.starts_with("registry_")) mine.push_back(c);
  }
  return mine;
}

std::vector<std::string_view> names(std::span<const Case> cases) {
  std::vector<std::string_view> out;
  for (const Case& c : cases) out.push_back(c.name);
  return out;
}

// Compares field by field with EXPECT, so one run shows every field that differs; the trace adds
// the case's name.
void same_descriptor(const Case& got, const Case& want) {
  SCOPED_TRACE(want.name);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.source_path, want.source_path);
  EXPECT_EQ(got.start_line, want.start_line);
  EXPECT_EQ(got.start_col, want.start_col);
  EXPECT_EQ(got.end_line, want.end_line);
  EXPECT_EQ(got.end_col, want.end_col);
  EXPECT_EQ(got.ignore, want.ignore);
  EXPECT_EQ(got.ignore_message, want.ignore_message);
  EXPECT_EQ(got.expected_failure.expected, want.expected_failure.expected);
  EXPECT_EQ(got.expected_failure.required_message, want.expected_failure.required_message);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.body, want.body);
}

TEST(Registry, HoldsEveryTCOfBothFilesInNameOrder) {
  const std::vector<Case> cases = registry_cases();
  // The names alternate between the two files, a, c and e here and b and d there, so a list that
  // merely joined the files' cases would fail.
  EXPECT_EQ(names(cases), (std::vector<std::string_view>{
                              "registry_a_first_file", "registry_b_second_file",
                              "registry_c_first_file", "registry_d_second_file",
                              "registry_e_first_file"}));
  // Asserts, since the lines below index up to cases[4].
  ASSERT_EQ(cases.size(), 5u);
  same_descriptor(cases[0], registry_a_first_file);
  same_descriptor(cases[2], registry_c_first_file);
  same_descriptor(cases[4], registry_e_first_file);
  EXPECT_EQ(cases[0].start_line, kLineA);
  EXPECT_EQ(cases[2].start_line, kLineC);
  EXPECT_EQ(cases[4].start_line, kLineE);
  EXPECT_EQ(cases[2].kind, CaseKind::integration);
  EXPECT_EQ(cases[4].ignore_message, "later");
  EXPECT_EQ(cases[1].source_path, kSecondFile);
  EXPECT_EQ(cases[3].source_path, kSecondFile);
  EXPECT_EQ(cases[3].expected_failure.required_message, "left: 1");
  for (const Case& c : cases) EXPECT_NE(c.body, nullptr) << c.name;
}

TEST(Registry, EveryCaseOfTheProgramIsSortedByName) {
  const std::vector<Case> all = registered_cases();
  EXPECT_GE(all.size(), 5u);
  // Equal neighbours pass as sorted; that names are unique is not checked here.
  EXPECT_TRUE(std::ranges::is_sorted(all, {}, [](const Case& c) { return c.name; }));
  // Each call gives the same list.
  EXPECT_EQ(names(registered_cases()), names(all));
}

// GoogleTest builds the fixture anew for each test, so no test sees another's environment or
// clock.
class RegisteredRun : public ::testing::Test {
 protected:
  FakeEnvironment env;
  FakeClock clock{1'700'000'000'000'000'000u};
};

TEST_F(RegisteredRun, RunRegisteredRunsEveryTCInNameOrder) {
  // `registered` stays unset, which makes the run use the program's own TC()s.
  RunHooks hooks;
  hooks.environment = &env;
  hooks.clock = &clock;
  const auto r = run_entry_captured(
      {"prog", "--test-threads=1", "registry_"},
      [&](int argc, char** argv) { return run_registered(argc, argv, hooks); });
  // The ignored case is among the five that run: 4 passed and 1 ignored. All other cases of the
  // program count as filtered out, so with 12 registered the text would say 7.
  EXPECT_EQ(r.out,
            "\nrunning 5 tests\n"
            "test registry_a_first_file ... ok\n"
            "test registry_b_second_file ... ok\n"
            "test registry_c_first_file ... ok\n"
            "test registry_d_second_file ... ok\n"
            "test registry_e_first_file ... ignored\n"
            "\ntest result: ok. 4 passed; 0 failed; 1 ignored; 0 measured; " +
                std::to_string(registered_cases().size() - 5) +
                " filtered out; finished in 0.00s\n\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(RegisteredRun, RunStaticRefusesATableWithoutEveryTCOfTheProgram) {
  // The program's own registrations count: no `registered` in the hooks.
  std::vector<Case> table = registered_cases();
  // Drops one case of each file, so both must be found missing.
  std::erase_if(table, [](const Case& c) {
    return c.name == "registry_b_second_file" || c.name == "registry_e_first_file";
  });
  // The refusal comes before the options are acted on: --help and --list give the same errors and
  // print nothing to stdout.
  for (const auto& words : {std::vector<std::string>{"prog"},
                            std::vector<std::string>{"prog", "--help"},
                            std::vector<std::string>{"prog", "--list"}}) {
    // The nullopt replaces run_captured()'s default of an empty list, so the table is held against
    // the program's real registrations.
    const auto r = run_captured(words, table, env, clock, std::nullopt);
    // Each missing case gets its own line, in name order. The 6 is written out because the other
    // file's line is not known here; it must follow any move of that TC().
    EXPECT_EQ(r.err, "error: case `registry_b_second_file` at " + kSecondFile +
                         ":6 is defined with TC() but missing from the case table\n"
                         "error: case `registry_e_first_file` at " + kFirstFile + ":" +
                         std::to_string(kLineE) +
                         " is defined with TC() but missing from the case table\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 101);
  }
  // With every registered case it starts.
  const auto whole = run_captured({"prog", "--list", "--exact", "registry_a_first_file"},
                                  registered_cases(), env, clock, std::nullopt);
  EXPECT_EQ(whole.out, "registry_a_first_file: test\n\n1 test, 0 benchmarks\n");
  EXPECT_EQ(whole.err, "");
  EXPECT_EQ(whole.status, 0);
}

TEST_F(RegisteredRun, RunRegisteredRefusesTwoCasesOfOneName) {
  // Copies, so the rename leaves the program's own descriptors as they are. The second keeps its
  // own line, which lets the error tell the two apart.
  Case first = registry_a_first_file;
  Case second = registry_c_first_file;
  second.name = first.name;
  // The hooks are given this list rather than a copy made for the run, so it is declared outside
  // the lambda and lives through the call.
  const std::vector<Case> registered{first, second};
  RunHooks hooks;
  hooks.environment = &env;
  hooks.clock = &clock;
  hooks.registered = registered;
  const auto r = run_entry_captured(
      {"prog"}, [&](int argc, char** argv) { return run_registered(argc, argv, hooks); });
  EXPECT_EQ(r.err, "error: more than one case is named `registry_a_first_file`: " + kFirstFile +
                       ":" + std::to_string(kLineA) + ", " + kFirstFile + ":" +
                       std::to_string(kLineC) + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 101);
}

}  // namespace
}  // namespace casework

// Filing completed cases in the run tally.
#include "exec/tally.hpp"

#include <gtest/gtest.h>

namespace casework::exec {
namespace {

constexpr Case make_case() {
  Case c;
  c.name = "a";
  return c;
}
constexpr Case kCase = make_case();

CompletedCase completed(Outcome outcome, std::string output, std::string message = {}) {
  return CompletedCase{&kCase, outcome, std::move(message), std::nullopt, std::move(output), {}, {}};
}

TEST(AddToTally, CountsEveryOutcomeAndFilesItsList) {
  Tally tally;
  add_to_tally(tally, completed(Outcome::ok, "p"));
  add_to_tally(tally, completed(Outcome::failed, "f"));
  add_to_tally(tally, completed(Outcome::time_limit_failure, "t"));
  add_to_tally(tally, completed(Outcome::ignored, ""));
  add_to_tally(tally, completed(Outcome::failed, "g"));

  EXPECT_EQ(tally.passed, 1u);
  EXPECT_EQ(tally.failed, 3u);
  EXPECT_EQ(tally.ignored, 1u);
  ASSERT_EQ(tally.passing_outputs.size(), 1u);
  EXPECT_EQ(tally.passing_outputs[0].output, "p");
  ASSERT_EQ(tally.failures.size(), 2u);
  EXPECT_EQ(tally.failures[0].output, "f");
  EXPECT_EQ(tally.failures[1].output, "g");
  ASSERT_EQ(tally.time_failures.size(), 1u);
  EXPECT_EQ(tally.time_failures[0].output, "t");
}

TEST(AddToTally, FailedWithMessageEndsItsOutputWithTheNote) {
  Tally tally;
  add_to_tally(tally, completed(Outcome::failed_with_message, "printed\n", "it went wrong"));
  EXPECT_EQ(tally.failed, 1u);
  ASSERT_EQ(tally.failures.size(), 1u);
  EXPECT_EQ(tally.failures[0].output, "printed\nnote: it went wrong");
}

}  // namespace
}  // namespace casework::exec

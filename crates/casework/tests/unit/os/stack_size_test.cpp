// The case-stack setting: a whole number of bytes, else the default of 2 MiB.
#include "os/stack_size.hpp"

#include <gtest/gtest.h>

namespace casework::os {
namespace {

TEST(CaseStackSize, WholeNumbersAreBytesAnythingElseIsTheDefault) {
  EXPECT_EQ(default_case_stack, 2097152u);
  EXPECT_EQ(case_stack_size(std::nullopt), 2097152u);
  EXPECT_EQ(case_stack_size("8388608"), 8388608u);
  EXPECT_EQ(case_stack_size("0"), 0u);
  for (const char* other :
       {"", "abc", "12k", " 12", "12 ", "-1", "+5", "1.5", "99999999999999999999999999"}) {
    EXPECT_EQ(case_stack_size(std::string(other)), 2097152u) << other;
  }
}

}  // namespace
}  // namespace casework::os

// The case-stack setting: a whole number of bytes, at least the minimum, else the default of 2 MiB.
#include "os/stack_size.hpp"

#include <gtest/gtest.h>

namespace casework::os {
namespace {

TEST(CaseStackSize, WholeNumbersAreBytesAnythingElseIsTheDefault) {
  EXPECT_EQ(default_case_stack, 2097152u);
  EXPECT_EQ(case_stack_size(std::nullopt), 2097152u);
  EXPECT_EQ(case_stack_size("8388608"), 8388608u);
  EXPECT_EQ(case_stack_size("65537"), 65537u);
  for (const char* other :
       {"", "abc", "12k", " 12", "12 ", "-1", "+5", "1.5", "99999999999999999999999999"}) {
    EXPECT_EQ(case_stack_size(std::string(other)), 2097152u) << other;
  }
}

TEST(CaseStackSize, SmallerNumbersGiveTheMinimum) {
  EXPECT_EQ(minimum_case_stack, 65536u);
  for (const char* small : {"0", "1", "16384", "65535"}) {
    EXPECT_EQ(case_stack_size(std::string(small)), 65536u) << small;
  }
  EXPECT_EQ(case_stack_size("65536"), 65536u);
}

}  // namespace
}  // namespace casework::os
